#pragma once

#include <QLine>
#include <QRect>
#include <cmath>

// Window layouts are designed in twips, 15 to a pixel.
namespace twips {

inline constexpr int kPerPixel = 15;

inline int toPixels(int twips) { return int(std::lround(double(twips) / kPerPixel)); }
inline int toTwips(int pixels) { return pixels * kPerPixel; }

// Edges convert one by one, so neighbouring parts still meet in pixels.
inline QRect toPixels(const QRect& t) {
  const int left = toPixels(t.x());
  const int top = toPixels(t.y());
  return QRect(left, top, toPixels(t.x() + t.width()) - left, toPixels(t.y() + t.height()) - top);
}

inline QLine toPixels(const QLine& t) {
  return QLine(toPixels(t.x1()), toPixels(t.y1()), toPixels(t.x2()), toPixels(t.y2()));
}

}  // namespace twips
