/*
 * Works out which part of a picture to show after a click, wheel turn or drag, converting between
 * view pixels and picture coordinates. No state is kept: callers pass in the part now shown and,
 * where needed, the rectangle it is drawn into. Each axis has its own scale, source size over
 * shown size, so stretched pictures work too. An empty shown rectangle returns early, before its
 * size is used as a divisor.
 */
#include "display/ZoomGeometry.h"

#include <algorithm>

namespace zoom {

namespace {

// With an extent of 640, a click at 600 would end the block at 700, so it starts at 440 instead; a
// click at 50 starts it at 0. An extent below kBlock makes the difference negative, which the last
// max() turns into 0.
int blockStart(int click, int extent) {
  int start = std::max(0, click - kBlock / 2);
  if (click + kBlock / 2 > extent) start = extent - kBlock;
  return std::max(0, start);
}

// Moves `start` so that [start, start + length) lies inside [low, high) when it fits.
double keptInside(double start, double length, double low, double high) {
  // The lower bound is applied last, so a length too big for the range starts at `low`.
  return std::max(low, std::min(start, high - length));
}

QRectF keptInPicture(QRectF r, QSizeF picture) {
  r.moveLeft(keptInside(r.x(), r.width(), 0, picture.width()));
  r.moveTop(keptInside(r.y(), r.height(), 0, picture.height()));
  return r;
}

}  // namespace

QRect block(QPoint click, QSize view) {
  const int left = blockStart(click.x(), view.width());
  const int top = blockStart(click.y(), view.height());
  return QRect(left, top, std::min(kBlock, view.width()), std::min(kBlock, view.height()));
}

QRectF zoomedSource(const QRectF& source, const QRect& block, QSize view) {
  if (view.isEmpty()) return source;
  // Takes the source as filling the whole view, so this holds for a stretched picture without
  // bars.
  return mapToSource(source, QRectF(QPointF(0, 0), QSizeF(view)), QRectF(block));
}

QRectF target(QSizeF content, QSize view, bool keepAspect) {
  const QRectF whole(QPointF(0, 0), QSizeF(view));
  if (!keepAspect || content.isEmpty() || view.isEmpty()) return whole;
  // Small content grows as well: 200x100 in an 800x600 view becomes 800x400, placed 100 pixels
  // down.
  const QSizeF fitted = content.scaled(QSizeF(view), Qt::KeepAspectRatio);
  return QRectF(QPointF((view.width() - fitted.width()) / 2, (view.height() - fitted.height()) / 2),
                fitted);
}

QRectF aspectBlock(QPointF click, const QRectF& shown) {
  if (shown.isEmpty()) return shown;
  // An 800x400 picture gives 0.25 and a 200x100 block; the cap of 1 leaves a 150x100 one whole.
  const double scale = std::min(1.0, kBlock / std::max(shown.width(), shown.height()));
  const QSizeF size = shown.size() * scale;
  QRectF r(click - QPointF(size.width() / 2, size.height() / 2), size);
  r.moveLeft(keptInside(r.x(), r.width(), shown.left(), shown.right()));
  r.moveTop(keptInside(r.y(), r.height(), shown.top(), shown.bottom()));
  return r;
}

QRectF mapToSource(const QRectF& source, const QRectF& shown, const QRectF& block) {
  if (shown.isEmpty()) return source;
  const double sx = source.width() / shown.width();
  const double sy = source.height() / shown.height();
  return QRectF(source.x() + (block.x() - shown.x()) * sx,
                source.y() + (block.y() - shown.y()) * sy, block.width() * sx, block.height() * sy);
}

QRectF zoomAround(const QRectF& source, const QRectF& shown, QPointF pointer, double factor,
                  QSizeF picture) {
  const QRectF whole(QPointF(0, 0), picture);
  if (shown.isEmpty() || picture.isEmpty() || factor <= 0) return source;
  QSizeF size = source.size() / factor;
  if (size.width() >= picture.width() || size.height() >= picture.height()) return whole;
  // No closer than kMaxMagnification view pixels per picture pixel.
  const double least = std::max(shown.width() / size.width(), shown.height() / size.height());
  // At a magnification of 64 the size is doubled, which brings it back to 32 with its shape
  // unchanged.
  if (least > kMaxMagnification) size *= least / kMaxMagnification;
  const QPointF at = pointer - shown.topLeft();
  const QPointF fixed(source.x() + at.x() * source.width() / shown.width(),
                      source.y() + at.y() * source.height() / shown.height());
  // Puts `fixed` back under the pointer at the new scale. If 800 picture pixels from 0 are drawn
  // 400 wide, a pointer 100 in is over 200; at factor 2 the new width is 400, so the left edge
  // becomes 200 - 100 = 100. Near a border, keeping the result inside the picture takes precedence
  // and the point may shift.
  const QPointF topLeft(fixed.x() - at.x() * size.width() / shown.width(),
                        fixed.y() - at.y() * size.height() / shown.height());
  return keptInPicture(QRectF(topLeft, size), picture);
}

QRectF panned(const QRectF& source, const QRectF& shown, QPointF delta, QSizeF picture) {
  if (shown.isEmpty()) return source;
  const QPointF step(delta.x() * source.width() / shown.width(),
                     delta.y() * source.height() / shown.height());
  // Drawn at half size, a drag of 50 to the right moves the source 100 to the left, or less if it
  // meets the edge.
  return keptInPicture(source.translated(-step), picture);
}

}  // namespace zoom
