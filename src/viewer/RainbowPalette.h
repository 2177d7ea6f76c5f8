#pragma once

#include <QRgb>
#include <array>

// The fixed 256-colour palette of our GIF files, the same for every picture.
namespace rainbowpalette {

inline constexpr int kSize = 256;

const std::array<QRgb, kSize>& colours();

// Index of the palette colour nearest to rgb (alpha is ignored). Safe to call
// from several threads.
uchar nearest(QRgb rgb);

}  // namespace rainbowpalette
