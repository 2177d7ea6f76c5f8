/*
 * Turns pictures into JPEG, GIF or bitmap bytes and back, and puts the bytes in files. Encoding
 * and writing are separate steps: the encoders build the whole file in memory, and saveEncoded()
 * takes an empty result as a failure and passes anything else on to writeFile(). saveByName()
 * chooses the format by the file name and skips the encoder where the original bytes already fit.
 */
#include "viewer/ImageFiles.h"

#include <QBuffer>
#include <QDateTime>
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

atomicsave::Result writeFile(const QString& path, const QByteArray& bytes) {
  return atomicsave::save(path, bytes);
}

namespace {
atomicsave::Result saveEncoded(const QString& path, const QByteArray& bytes) {
  // Stops before the file is touched; passed on, empty bytes would replace a good file with an
  // empty one.
  if (bytes.isEmpty()) return {atomicsave::pictureNotEncoded()};
  return writeFile(path, bytes);
}
}  // namespace

atomicsave::Result SaveCompressed(const QString& path, const QImage& picture, const QString& type) {
  return saveEncoded(
      path, type == QLatin1String("jpg") ? encodeJpeg(picture) : gifwriter::encode(picture));
}

QByteArray encodeBitmap(const QImage& picture) {
  if (picture.isNull()) return {};
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "bmp");
  // Without an alpha channel and at 32 bits Qt writes a 24-bit bitmap.
  if (!writer.write(picture.convertToFormat(QImage::Format_RGB32))) return {};
  return out;
}

atomicsave::Result saveBitmap(const QString& path, const QImage& picture) {
  return saveEncoded(path, encodeBitmap(picture));
}

QString formatOf(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xD8\xFF")) return QStringLiteral("jpg");
  if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return QStringLiteral("gif");
  if (bytes.startsWith("BM")) return QStringLiteral("bmp");
  return {};
}

QString proposedName(const QString& camName, const QDateTime& when, const QString& extension) {
  QString name = camName.trimmed();
  static const QString kNotInNames = QStringLiteral("/\\:*?\"<>|");
  // Each forbidden character becomes one underscore, so "a:b" turns into "a_b".
  for (QChar& c : name)
    if (c.unicode() < 0x20 || kNotInNames.contains(c)) c = QLatin1Char('_');
  // Reached by a blank name; one made up of forbidden characters alone is underscores by now.
  if (name.isEmpty()) name = QStringLiteral("Ovisto");
  // The time is added after the replacing above, so its pattern must hold no forbidden character
  // itself: hyphens, not colons.
  return name + QLatin1Char(' ') + when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) +
         QLatin1Char('.') + extension;
}

atomicsave::Result saveByName(const QString& path, const QImage& picture,
                              const QByteArray& original) {
  // "A.JPG" gives "jpg", while "a.jpeg" gives "peg" and so is saved as a bitmap.
  const QString type = path.right(3).toLower();
  // The picture's own bytes lose nothing; a bitmap is always written as ours.
  if ((type == QLatin1String("gif") || type == QLatin1String("jpg")) && formatOf(original) == type)
    return writeFile(path, original);
  if (type == QLatin1String("gif") || type == QLatin1String("jpg"))
    return SaveCompressed(path, picture, type);
  return saveBitmap(path, picture);
}

}  // namespace imagefiles
