#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <optional>
#include <vector>

// A picture reduced for change detection: grey, about 160 pixels wide. JPEG's
// own 1/2, 1/4 and 1/8 scaling does the shrinking while decoding, so a large
// picture costs little more than a small one.
struct GreyFrame {
  static constexpr int kWidth = 160;

  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height, rows top to bottom

  QSize size() const { return {width, height}; }
  std::uint8_t at(int x, int y) const {
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }

  // Nothing for bytes that are not a whole, undamaged JPEG picture, and for a
  // picture too small or too oddly shaped to judge: detection skips those.
  static std::optional<GreyFrame> fromJpeg(const QByteArray& encoded);
  // The same from a picture the feed has already decoded (at a view's size),
  // by sampling it: far cheaper than decoding again. Nothing for an image
  // narrower than kWidth or of a shape detection skips.
  static std::optional<GreyFrame> fromImage(const QImage& image);
  // Whether the encoded bytes end as a whole JPEG picture does: a picture cut
  // short still decodes for the view, but is no scene to judge.
  static bool looksWhole(const QByteArray& encoded);
};
