#pragma once

#include <QImage>
#include <QRandomGenerator>

// Pictures for the viewer's file tests: a colour gradient with a seeded speckle,
// so that each seed gives a different picture with many colours.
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
