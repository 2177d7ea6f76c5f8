#pragma once

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

// Pictures on disk for tests of recordings and exports.
namespace picturefiles {

// A JPEG of one colour per shade with a black corner; noisy ones no codec squeezes small.
inline QByteArray jpeg(int width, int height, int shade, bool noisy = false) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(shade * 37 % 360, 200, 220));
  QPainter(&image).fillRect(0, 0, width / 4, height / 4, Qt::black);
  if (noisy)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image.setPixel(x, y, QRandomGenerator::global()->generate());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 80);
  return bytes;
}

// Writes bytes to path, making its folders.
inline void put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

}  // namespace picturefiles
