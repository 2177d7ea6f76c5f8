#include "viewer/RainbowPalette.h"

#include <QColor>
#include <limits>
#include <vector>

namespace RainbowPalette {

namespace {

// 18 hues, 20 degrees apart starting at red, each at full saturation in 13
// lightness steps from dark to light (HSL lightness 1/14 to 13/14, so 7/14
// gives the pure hue), make entries 0-233; entries 234-255 are 22 greys
// spread evenly from black to white. So the palette covers hue and brightness
// evenly and holds black, white, the primaries and their mixes exactly.
constexpr int kHues = 18;
constexpr int kSteps = 13;
constexpr int kGreys = kSize - kHues * kSteps;

std::array<QRgb, kSize> build() {
  std::array<QRgb, kSize> p{};
  int i = 0;
  for (int h = 0; h < kHues; ++h)
    for (int s = 0; s < kSteps; ++s)
      p[i++] = QColor::fromHslF(float(h) / kHues, 1.0f, float(s + 1) / (kSteps + 1)).rgb();
  for (int g = 0; g < kGreys; ++g) {
    const int v = (g * 255 + (kGreys - 1) / 2) / (kGreys - 1);
    p[i++] = qRgb(v, v, v);
  }
  return p;
}

// Mapping a pixel goes through a table over 6 bits per channel (256 KB, built
// once): a full search over 256 colours per pixel would cost far more than the
// GIF encoding itself. Each cell holds the colour nearest to its middle, and
// the cell of a palette colour holds that colour, so it maps to itself.
constexpr int kBits = 6;
constexpr int kCells = 1 << kBits;

int cellOf(QRgb rgb) {
  constexpr int shift = 8 - kBits;
  return ((qRed(rgb) >> shift) * kCells + (qGreen(rgb) >> shift)) * kCells + (qBlue(rgb) >> shift);
}

int slowNearest(int r, int g, int b) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int i = 0; i < kSize; ++i) {
    const QRgb c = colours()[i];
    const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

std::vector<uchar> buildTable() {
  std::vector<uchar> table(kCells * kCells * kCells);
  constexpr int half = 1 << (7 - kBits);  // middle of a cell
  for (int r = 0; r < kCells; ++r)
    for (int g = 0; g < kCells; ++g)
      for (int b = 0; b < kCells; ++b)
        table[(r * kCells + g) * kCells + b] = uchar(slowNearest(
            (r << (8 - kBits)) + half, (g << (8 - kBits)) + half, (b << (8 - kBits)) + half));
  return table;
}

}  // namespace

const std::array<QRgb, kSize>& colours() {
  static const std::array<QRgb, kSize> palette = build();
  return palette;
}

uchar nearest(QRgb rgb) {
  static const std::vector<uchar> table = buildTable();
  return table[size_t(cellOf(rgb))];
}

}  // namespace RainbowPalette
