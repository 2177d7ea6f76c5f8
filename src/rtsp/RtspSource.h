#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace rtsp {

// What to open: an rtsp:// or rtsps:// address as the URL field holds it, and
// how to play it.
struct Source {
  QString url;       // "rtsp://[user@]host[:port]/path", never with a password
  QString password;  // handed to the demuxer only, with the address's user
  bool udp = false;  // RTP over UDP instead of interleaved in the RTSP connection
  QSize fit;         // frames scaled to fit, aspect kept, never enlarged; invalid: full size
  QImage::Format format = QImage::Format_RGB32;
  bool keyFramesOnly = false;  // decode key frames only (an off-screen or minimised tile)
  bool lowres = false;         // let the decoder work at a fraction of the size where it can
  int timeoutMs = 10000;       // for opening, and between two packets
  int samplePeriodMs = 0;      // a full-size JPEG of one picture per period; 0: none
};

// The address as the demuxer gets it: the password (percent-encoded) after the
// user, when there is a user and the address carries no password of its own.
QByteArray demuxerUrl(const QString& url, const QString& password);

// True for a URL field that names an RTSP cam.
bool isRtspUrl(const QString& urlField);

}  // namespace rtsp
