/*
 * Computes the viewer's rectangles from its size and mode alone, so equal inputs give equal
 * layouts. compute places the picture and the URL strip first, by mode, then the log, thumbnails
 * and status line, and sets the visibility flags last. Full screen returns early with only the
 * picture placed.
 */
#include "viewer/ViewerLayout.h"

#include <algorithm>
#include <cmath>

namespace viewerlayout {

namespace {

constexpr int kFrameGap = 20;  // below the toolbar
constexpr int kMargin = 150;   // outer frame line, and the minimum left
constexpr int kInnerFrame = 50;
constexpr int kMinTopNoToolBar = 150;
constexpr int kMinTopBelowToolBar = 170;

QRect sized(int left, int top, int width, int height) {
  return QRect(left, top, std::max(0, width), std::max(0, height));
}

// The two rectangles around the picture, as eight lines.
std::array<QLine, 8> frame(const QRect& pic) {
  std::array<QLine, 8> lines{};
  // The edges are built from x plus width, not from QRect::right(), which lies one unit short of
  // that.
  const int l = pic.x(), t = pic.y(), w = pic.width(), h = pic.height();
  int i = 0;
  for (int d : {kMargin, kInnerFrame}) {
    lines[size_t(i++)] = QLine(l - d, t - d, l + w + d, t - d);
    lines[size_t(i++)] = QLine(l + w + d, t - d, l + w + d, t + h + d);
    lines[size_t(i++)] = QLine(l - d, t + h + d, l + w + d, t + h + d);
    lines[size_t(i++)] = QLine(l - d, t - d, l - d, t + h + d);
  }
  return lines;
}

}  // namespace

Result compute(const Input& in) {
  Result r;
  if (in.pictureAlone) {
    r.picture = sized(0, 0, in.width, in.height);
    return r;
  }
  const int barHeight = in.toolBarVisible ? in.toolBarHeight : 0;
  const int topGap = in.toolBarVisible ? in.toolBarHeight + kFrameGap : 0;

  if (!in.originalSize) {
    // The picture ends above the status line, which would cover the bottom
    // of it, where cams print their time.
    r.picture = sized(0, topGap, in.width, in.height - topGap - kStripHeight);
    r.urlStrip = sized(0, topGap, r.picture.width(), kStripHeight);
  } else {
    const int minTop =
        in.toolBarVisible ? in.toolBarHeight + kMinTopBelowToolBar : kMinTopNoToolBar;
    // Centres the picture but keeps it below the toolbar and the frame. With a 360 toolbar and a
    // height of 7200, a picture 3000 high starts at max(530, 2100) = 2100, while one 7000 high
    // would start at 100 and is held at 530.
    const int top = std::max(minTop, in.height / 2 - in.pictureHeight / 2);
    const int left = std::max(kMargin, in.width / 2 - in.pictureWidth / 2);
    r.picture = sized(left, top, in.pictureWidth, in.pictureHeight);
    r.urlStrip = sized(left, top, r.picture.width(), kStripHeight);
    r.lines = frame(r.picture);
    r.linesVisible = true;
  }

  r.debugLog = sized(0, barHeight + kFrameGap, in.width, in.height - topGap);
  r.thumbnails = r.debugLog;
  r.status = sized(0, in.height - kStripHeight, in.width, kStripHeight);

  r.pictureVisible = !in.thumbnailMode;
  r.thumbnailsVisible = in.thumbnailMode;
  r.debugVisible = in.debugShown;
  return r;
}

}  // namespace viewerlayout
