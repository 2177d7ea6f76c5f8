#include "viewer/RainbowPalette.h"

#include <QColor>
#include <algorithm>
#include <limits>
#include <vector>

namespace rainbowpalette {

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

std::vector<uchar> buildTable() {
  constexpr int shift = 8 - kBits;
  constexpr int half = 1 << (shift - 1);  // middle of a cell
  // Squared distances per channel, shifted so that the sum of the three
  // leaves room for the index: the search is then additions and a minimum,
  // which the compiler vectorises.
  using Rows = std::vector<std::array<int, kSize>>;
  Rows red(kCells), green(kCells), blue(kCells);
  for (int c = 0; c < kCells; ++c)
    for (int i = 0; i < kSize; ++i) {
      const int centre = (c << shift) + half;
      const QRgb p = colours()[i];
      red[c][i] = (qRed(p) - centre) * (qRed(p) - centre) << 8;
      green[c][i] = (qGreen(p) - centre) * (qGreen(p) - centre) << 8;
      blue[c][i] = ((qBlue(p) - centre) * (qBlue(p) - centre) << 8) | i;
    }
  std::vector<uchar> table(kCells * kCells * kCells);
  std::array<int, kSize> redGreen;
  for (int r = 0; r < kCells; ++r)
    for (int g = 0; g < kCells; ++g) {
      for (int i = 0; i < kSize; ++i) redGreen[i] = red[r][i] + green[g][i];
      for (int b = 0; b < kCells; ++b) {
        int best = std::numeric_limits<int>::max();
        for (int i = 0; i < kSize; ++i) best = std::min(best, redGreen[i] + blue[b][i]);
        const int cell = (r * kCells + g) * kCells + b;
        table[size_t(cell)] = uchar(best & 0xFF);
      }
    }
  for (int i = 0; i < kSize; ++i) table[size_t(cellOf(colours()[i]))] = uchar(i);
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

}  // namespace rainbowpalette
