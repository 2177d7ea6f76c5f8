#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A real web server from Debian's packages, started on a free loopback port
// in a scratch folder and stopped with the object. Every request lands in
// access.log as "<request line> <status> auth=<Authorization value or ->".
class WebPeer {
 public:
  static constexpr const char* kRealm = "Ovisto test";

  // nginx with auth_basic and a password file made by htpasswd.
  static std::unique_ptr<WebPeer> nginxBasic(const QString& user, const QString& password,
                                             QString* why);
  // Apache httpd with mod_auth_digest (its algorithm is MD5).
  static std::unique_ptr<WebPeer> apacheDigest(const QString& user, const QString& password,
                                               QString* why);
  // Apache httpd with mod_auth_basic.
  static std::unique_ptr<WebPeer> apacheBasic(const QString& user, const QString& password,
                                              QString* why);
  ~WebPeer();

  quint16 port() const { return m_port; }
  QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
  // A file served at "/" + name.
  void put(const QString& name, const QByteArray& bytes) const;
  QStringList accessLog() const;

 private:
  WebPeer() = default;
  static std::unique_ptr<WebPeer> apache(const QByteArray& authType, const QByteArray& userFile,
                                         QString* why);
  bool start(const QString& program, const QStringList& args, QString* why);
  QString path(const QString& name) const { return m_dir.filePath(name); }
  void write(const QString& name, const QByteArray& bytes) const;

  QTemporaryDir m_dir;
  QProcess m_process;
  quint16 m_port = 0;
};
