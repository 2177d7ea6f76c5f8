#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

// Geometry of the picture view's click zoom, kept apart from the widget.
namespace zoom {

// Side of the square block of the shown image that a click blows up to the whole view.
inline constexpr int kBlock = 200;

// The block of the shown image (view pixels) that a left click at `click` enlarges.
// Centred on the click, pushed back inside the view at the edges; in a view smaller
// than the block it is clipped to the view so nothing outside the picture shows.
QRect block(QPoint click, QSize view);

// The part of the original picture shown after zooming into `block` of a view of
// size `view` that currently shows `source` of the picture.
QRectF zoomedSource(const QRectF& source, const QRect& block, QSize view);

}  // namespace zoom
