#pragma once

#include <QString>
#include <cmath>
#include <cstdint>

// Numbers shown to the user that come from a division round to the nearest
// whole number, halves to the even neighbour.
inline std::int64_t roundHalfEven(double value) {
  return static_cast<std::int64_t>(std::nearbyint(value));  // default mode is to-nearest-even
}

inline QString roundedText(double value) { return QString::number(roundHalfEven(value)); }
