#pragma once

#include <QProcess>
#include <QString>

// ffmpeg (Debian's) serving a test pattern as MJPEG over HTTP on a free
// loopback port, to one client, the way an IP camera's live view does.
class FfmpegStream {
 public:
  FfmpegStream(const QString& size, int rate);
  ~FfmpegStream();

  // False, with the reason, when ffmpeg is missing or does not listen.
  bool ready(QString* why);
  QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
  QString url() const { return hostPort() + QStringLiteral("/stream.mjpg"); }
  QProcess& process() { return m_process; }
  // Whether a client on this machine still holds its end of a connection to
  // ffmpeg open. Unlike ffmpeg's exit, this does not wait for ffmpeg to
  // notice the close.
  bool clientOpen() const;

 private:
  QProcess m_process;
  quint16 m_port = 0;
};
