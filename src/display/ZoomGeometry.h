#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

// Geometry of the picture view: where the picture goes, the click zoom, wheel zoom
// and panning. Kept apart from the widget.
namespace zoom {

// Side of the square block of the shown image that a click blows up to the whole view.
inline constexpr int kBlock = 200;
// Wheel zoom stops when one picture pixel covers this many view pixels.
inline constexpr double kMaxMagnification = 32;

// The block of the shown image (view pixels) that a left click at `click` enlarges.
// Centred on the click, pushed back inside the view at the edges; in a view smaller
// than the block it is clipped to the view so nothing outside the picture shows.
QRect block(QPoint click, QSize view);

// The part of the original picture shown after zooming into `block` of a view of
// size `view` that currently shows `source` of the picture.
QRectF zoomedSource(const QRectF& source, const QRect& block, QSize view);

// Where `content` is drawn in a view: the whole view when stretched, else the
// largest centred rectangle of the content's shape (the rest are bars).
QRectF target(QSizeF content, QSize view, bool keepAspect);

// The click block when the aspect ratio is kept: the shape of the shown picture
// `shown`, its longer side kBlock (never larger than `shown`), centred on the click
// and pushed inside the picture, so it never takes in a bar.
QRectF aspectBlock(QPointF click, const QRectF& shown);

// The part of the picture that `block` (view pixels) shows, when `source` of the
// picture is drawn into `shown`.
QRectF mapToSource(const QRectF& source, const QRectF& shown, const QRectF& block);

// Wheel zoom by `factor` (above 1 zooms in) keeping the picture point under
// `pointer` where it is. Stays inside the picture; zooming out past the whole
// picture gives the whole picture.
QRectF zoomAround(const QRectF& source, const QRectF& shown, QPointF pointer, double factor,
                  QSizeF picture);

// Dragging by `delta` view pixels moves the shown part the other way, inside the picture.
QRectF panned(const QRectF& source, const QRectF& shown, QPointF delta, QSizeF picture);

}  // namespace zoom
