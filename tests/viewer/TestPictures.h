#pragma once

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

// Pictures and files for the viewer's file tests.

// A colour gradient with a seeded speckle, so that each seed gives a different
// picture with many colours.
inline QImage testPicture(int seed, int width = 64, int height = 48) {
  QImage image(width, height, QImage::Format_RGB32);
  QRandomGenerator random(quint32(seed) + 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y,
                     qRgb((x * 255) / std::max(1, width - 1), (y * 255) / std::max(1, height - 1),
                          (seed * 37 + int(random.bounded(64))) & 0xFF));
  return image;
}

// The picture as a (lossless) BMP file.
inline QByteArray bitmapOf(const QImage& picture) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");
  return out;
}

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A sparse file far larger than memory, or a reason why this run cannot use
// one to provoke an allocation failure.
inline QString makeHugeFile(const QString& path) {
#if defined(__SANITIZE_ADDRESS__)
  return QStringLiteral("the sanitizer aborts on huge allocations instead of failing them");
#endif
  if (readAll(QStringLiteral("/proc/sys/vm/overcommit_memory")).trimmed() == "1")
    return QStringLiteral("with unlimited overcommit the allocation would not fail");
  QFile huge(path);
  if (!huge.open(QIODevice::WriteOnly) || !huge.resize(qint64(1) << 42))
    return QStringLiteral("no sparse files here");
  return {};
}

// The progress window's captions and bar values while n pictures are saved.
inline QStringList savingCaptions(int n) {
  QStringList out;
  for (int i = 1; i <= n; ++i) out << QStringLiteral("Saving Image %1").arg(i);
  return out << QStringLiteral("Saving Movie...") << QStringLiteral("Done!");
}
inline QList<int> savingSteps(int n) {
  QList<int> out;
  for (int i = 1; i <= n + 2; ++i) out << i;
  return out;
}
