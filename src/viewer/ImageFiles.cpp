#include "viewer/ImageFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include "viewer/GifWriter.h"
#include "viewer/History.h"

namespace imagefiles {

QByteArray encodeJpeg(const QImage& picture) {
  if (picture.isNull()) return {};
  // An 8-bit grey or indexed picture would otherwise become a 1-channel JPEG.
  const QImage rgb = picture.format() == QImage::Format_RGB32
                         ? picture
                         : picture.convertToFormat(QImage::Format_RGB32);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(75);
  writer.setOptimizedWrite(false);
  writer.setProgressiveScanWrite(false);
  if (!writer.write(rgb)) return {};
  return out;
}

QImage decode(const QByteArray& bytes) { return decodePicture(bytes); }

QImage open(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return decode(file.readAll());
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool ok = file.write(bytes) == bytes.size();
  file.close();
  return ok && file.error() == QFileDevice::NoError;
}

bool SaveCompressed(const QString& path, const QImage& picture, const QString& type) {
  const QByteArray bytes =
      type == QLatin1String("jpg") ? encodeJpeg(picture) : gifwriter::encode(picture);
  return !bytes.isEmpty() && writeFile(path, bytes);
}

bool saveBitmap(const QString& path, const QImage& picture) {
  if (picture.isNull()) return false;
  // Without an alpha channel and at 32 bits Qt writes a 24-bit bitmap.
  return picture.convertToFormat(QImage::Format_RGB32).save(path, "BMP");
}

bool saveByName(const QString& path, const QImage& picture) {
  const QString type = path.right(3).toLower();
  if (type == QLatin1String("gif") || type == QLatin1String("jpg"))
    return SaveCompressed(path, picture, type);
  return saveBitmap(path, picture);
}

}  // namespace imagefiles
