#pragma once

#include <QLine>
#include <QRect>
#include <array>

#include "common/Twips.h"

// Where the viewer puts its parts, in twips inside the viewer, for a given size and
// mode. Widget-free: the viewer converts the result to pixels and applies it.
namespace viewerlayout {

inline constexpr int kTwipsPerPixel = twips::kPerPixel;
inline constexpr int kDesignToolBarHeight = 360;
inline constexpr int kStripHeight = 255;  // URL strip and status line

struct Input {
  int width = 0;   // SW: the viewer's inner width
  int height = 0;  // SH: the viewer's inner height
  bool toolBarVisible = true;
  int toolBarHeight = kDesignToolBarHeight;
  bool originalSize = false;
  // The picture view's own size in original-size mode (the picture's natural size).
  int pictureWidth = 0;
  int pictureHeight = 0;
  bool thumbnailMode = false;
  bool debugShown = false;
  // Full screen: the picture over the whole viewer, nothing else placed.
  bool pictureAlone = false;
};

struct Result {
  QRect picture;
  QRect urlStrip;
  // Outer top, right, bottom, left, then inner top, right, bottom, left.
  std::array<QLine, 8> lines{};
  bool linesVisible = false;
  QRect debugLog;
  QRect thumbnails;
  QRect status;
  // Thumbnail mode shows the strip in place of the picture view.
  bool pictureVisible = true;
  bool thumbnailsVisible = false;
  bool debugVisible = false;
};

// Sizes the platform would reject (a viewer smaller than its toolbar) come out as 0.
Result compute(const Input& in);

using twips::toPixels;
using twips::toTwips;

}  // namespace viewerlayout
