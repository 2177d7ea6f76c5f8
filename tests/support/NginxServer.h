#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's nginx on a free loopback port, run as an ordinary foreground
// process from a scratch folder. Files put into root() are served as they are.
class NginxServer {
 public:
  NginxServer();
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // False (with the reason in error()) when nginx is missing or will not start.
  // After stop(), start() serves the same folder on the same port again.
  bool start();
  void stop();
  QString error() const { return m_error; }

  quint16 port() const { return m_port; }
  QString hostPort() const;  // "127.0.0.1:<port>"
  QString root() const;      // the folder served at "/"
  // Writes a file to be served at "/<name>".
  bool put(const QString& name, const QByteArray& bytes) const;

 private:
  QTemporaryDir m_dir;
  QProcess m_process;
  quint16 m_port = 0;
  QString m_error;
};
