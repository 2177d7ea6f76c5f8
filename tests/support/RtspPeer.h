#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// tests/support/rtsp_server.py on a free loopback port: GStreamer's rtsp-server
// serving a live test picture at /live, or one of its broken servers. Stopped
// with the object.
class RtspPeer {
 public:
  // kind and options as rtsp_server.py takes them ("h264", {"--size", "640x480"}).
  static std::unique_ptr<RtspPeer> start(const QString& kind, const QStringList& options,
                                         QString* why);
  ~RtspPeer();

  quint16 port() const { return m_port; }
  QString url(const QString& user = {}) const;  // rtsp://[user@]127.0.0.1:port/live

 private:
  RtspPeer() = default;
  QProcess m_process;
  quint16 m_port = 0;
};
