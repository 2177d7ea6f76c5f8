/*
 * Recognises RTSP addresses by their scheme and splices a percent-encoded password into one that
 * names a user.
 */
#include "rtsp/RtspSource.h"

namespace rtsp {

bool isRtspUrl(const QString& urlField) {
  return urlField.startsWith(QLatin1String("rtsp://"), Qt::CaseInsensitive) ||
         urlField.startsWith(QLatin1String("rtsps://"), Qt::CaseInsensitive);
}

QByteArray demuxerUrl(const QString& url, const QString& password) {
  QByteArray bytes = url.toUtf8();
  const qsizetype scheme = bytes.indexOf("://");
  if (scheme < 0 || password.isEmpty()) return bytes;
  const qsizetype start = scheme + 3;
  qsizetype end = bytes.indexOf('/', start);
  if (end < 0) end = bytes.size();
  const qsizetype at = bytes.lastIndexOf('@', end - 1);
  if (at < start) return bytes;  // no user
  // A colon before the @ means a password is already there; one after it, as in u@h:554, only
  // starts the port.
  if (bytes.indexOf(':', start) >= 0 && bytes.indexOf(':', start) < at) return bytes;
  bytes.insert(at, ':' + password.toUtf8().toPercentEncoding());
  return bytes;
}

}  // namespace rtsp
