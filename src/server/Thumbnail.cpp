/*
 * Shrinks an encoded picture to a small JPEG and derives the id that goes with its URL: the MD5 of
 * the URL's key in lower-case hex, the form isId() accepts.
 */
#include "server/Thumbnail.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>

#include "server/UrlKey.h"

namespace thumbnail {

QByteArray make(const QByteArray& picture) {
  QBuffer in;
  in.setData(picture);
  QImageReader reader(&in);
  // A picture that claims to be huge is not decoded at all.
  const QSize size = reader.size();
  // Multiplied in 64 bits, so large sides cannot overflow. 8192 x 8192 is exactly the limit and
  // still decoded. A format that does not tell its size goes on to read().
  if (size.isValid() && qint64(size.width()) * size.height() > 64LL * 1024 * 1024)
    return QByteArray();
  QImage image = reader.read();
  if (image.isNull()) return QByteArray();
  if (image.width() > kWidth) image = image.scaledToWidth(kWidth, Qt::SmoothTransformation);
  // JPEG has no alpha channel.
  image = image.convertToFormat(QImage::Format_RGB32);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", 80)) return QByteArray();
  return out;
}

QString idOf(const QString& url) {
  return QString::fromLatin1(
      QCryptographicHash::hash(urlkey::of(url).toUtf8(), QCryptographicHash::Md5).toHex());
}

bool isId(QStringView text) {
  if (text.size() != 32) return false;
  for (const QChar c : text)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
          (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
      return false;
  return true;
}

}  // namespace thumbnail
