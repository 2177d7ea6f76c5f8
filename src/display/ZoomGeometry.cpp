#include "display/ZoomGeometry.h"

#include <algorithm>

namespace zoom {

namespace {

int blockStart(int click, int extent) {
  int start = std::max(0, click - kBlock / 2);
  if (click + kBlock / 2 > extent) start = extent - kBlock;
  return std::max(0, start);
}

}  // namespace

QRect block(QPoint click, QSize view) {
  const int left = blockStart(click.x(), view.width());
  const int top = blockStart(click.y(), view.height());
  return QRect(left, top, std::min(kBlock, view.width()), std::min(kBlock, view.height()));
}

QRectF zoomedSource(const QRectF& source, const QRect& block, QSize view) {
  if (view.isEmpty()) return source;
  const double sx = source.width() / view.width();
  const double sy = source.height() / view.height();
  return QRectF(source.x() + block.x() * sx, source.y() + block.y() * sy, block.width() * sx,
                block.height() * sy);
}

}  // namespace zoom
