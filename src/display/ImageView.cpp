/*
 * Keeps the full picture in m_picO and the part to show in m_source, in picture pixels. Clicks,
 * the wheel, pans and resizes change m_source, mark the view dirty and ask for a repaint;
 * paintEvent then has render refresh the cached scaled copy and draw put the result on screen.
 * ShownImage starts from the same render step to return the view as an image. isZoomed decides the
 * path: a zoomed part is scaled while painting, a whole picture comes from the cache or straight
 * from m_picO.
 */
#include "display/ImageView.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>
#include <cmath>

#include "common/AtomicSave.h"
#include "common/Dialogs.h"
#include "common/ProgramDir.h"
#include "display/DesktopBackground.h"
#include "display/MagnifierCursor.h"
#include "display/ZoomGeometry.h"

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setCursor(magnifierCursor());
  // Qt no longer erases the background, so paintEvent has to cover every pixel itself, bands
  // included.
  setAttribute(Qt::WA_OpaquePaintEvent);

  mnuRc = new QMenu(this);
  mnuRcRe = mnuRc->addAction(QStringLiteral("Restore Image"));
  mnuRc->addSeparator();
  mnuRcDesk = mnuRc->addAction(QStringLiteral("Set as Desktop Background"));
  connect(mnuRcRe, &QAction::triggered, this, &ImageView::mnuRcRe_Click);
  connect(mnuRcDesk, &QAction::triggered, this, &ImageView::mnuRcDesk_Click);
}

void ImageView::setOriginalSize(bool value) {
  m_originalSize = value;
  if (value && !m_picO.isNull()) resize(m_picO.size());
}

void ImageView::setKeepAspectRatio(bool value) {
  if (m_keepAspect == value) return;
  m_keepAspect = value;
  fillView();
}

QRectF ImageView::ShownTarget() const {
  return zoom::target(m_source.size(), size(), m_keepAspect);
}

// No flag is kept: a picture counts as zoomed whenever m_source differs from its full rectangle.
bool ImageView::isZoomed() const {
  return !m_picO.isNull() && m_source != QRectF(QPointF(0, 0), QSizeF(m_picO.size()));
}

void ImageView::setPicture(const QImage& p) {
  m_picO = p;
  if (m_originalSize && !m_picO.isNull()) resize(m_picO.size());
  // Needed even after the resize above, since a resize to the same size sends no event to reset
  // m_source.
  fillView();
  Q_EMIT PictureLoad();
}

void ImageView::setFrame(const QImage& p) {
  if (!isZoomed() || p.isNull()) return setPicture(p);
  const qreal sx = qreal(p.width()) / m_picO.width();
  const qreal sy = qreal(p.height()) / m_picO.height();
  // Scales the shown part with the frame: going from 640x480 to 1280x960, (160,120) 320x240
  // becomes (320,240) 640x480.
  m_source =
      QRectF(m_source.x() * sx, m_source.y() * sy, m_source.width() * sx, m_source.height() * sy);
  m_picO = p;
  if (m_originalSize) resize(m_picO.size());
  m_dirty = true;
  update();
  Q_EMIT PictureLoad();
}

void ImageView::fillView() {
  m_source = QRectF(QPointF(0, 0), QSizeF(m_picO.size()));
  m_dirty = true;
  update();
}

QRectF ImageView::deviceTarget() const {
  const qreal ratio = devicePixelRatioF();
  const QRectF to = ShownTarget();
  return {to.topLeft() * ratio, to.size() * ratio};
}

void ImageView::render() const {
  const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
  // Comparing the size in device pixels also catches a change of pixel ratio, which sets no dirty
  // flag.
  if (!m_dirty && m_renderedFor == pixels) return;
  m_dirty = false;
  m_renderedFor = pixels;
  m_scaled = QImage();
  // m_scaled stays null here, and draw then works from m_picO.
  if (m_picO.isNull() || size().isEmpty() || isZoomed()) return;
  // The feed decodes at the view's size, so this copy is only made while a
  // picture decoded for another size is shown (a resize, Original Size off).
  // Scaled on its own, which filters far better than a painter shrinking it.
  const QSize at = deviceTarget().toRect().size();
  if (m_picO.size() != at)
    m_scaled = m_picO.scaled(at, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Expects a painter whose units are device pixels; render must have run, as m_scaled is used as it
// stands.
void ImageView::draw(QPainter& painter, const QSize& pixels) const {
  const QRectF device = deviceTarget();
  const QRect whole(QPoint(0, 0), pixels);
  if (isZoomed()) {
    painter.fillRect(whole, palette().window());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(device, m_picO, m_source);
    return;
  }
  // Only the bands beside the picture are filled: no canvas of the view's size.
  const QRect at = device.toRect();
  // With the picture at (0,50) 400x200 in a 400x300 view, this fills two bands of 400x50.
  for (const QRect& band : QRegion(whole).subtracted(QRegion(at)))
    painter.fillRect(band, palette().window());
  painter.drawImage(at.topLeft(), m_scaled.isNull() ? m_picO : m_scaled);
}

QImage ImageView::ShownImage() const {
  render();
  if (m_picO.isNull() || size().isEmpty()) return {};
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  QImage shown;
  // A picture that covers the view exactly needs no canvas; the cached copy or the picture itself
  // is returned.
  if (!isZoomed() && deviceTarget().toRect() == QRect(QPoint(0, 0), pixels)) {
    shown = m_scaled.isNull() ? m_picO : m_scaled;
  } else {
    shown = QImage(pixels, QImage::Format_RGB32);
    QPainter painter(&shown);
    draw(painter, pixels);
  }
  // Set after drawing, so the coordinates above stay raw pixels; at ratio 2 an 800x600 image then
  // counts as 400x300.
  shown.setDevicePixelRatio(ratio);
  return shown;
}

void ImageView::paintEvent(QPaintEvent*) {
  render();
  QPainter painter(this);
  if (m_picO.isNull() || size().isEmpty()) return painter.fillRect(rect(), palette().window());
  // Drawn in device pixels, so a picture decoded at them is copied, not scaled.
  const qreal ratio = devicePixelRatioF();
  painter.scale(1 / ratio, 1 / ratio);
  draw(painter, (QSizeF(size()) * ratio).toSize());
}

void ImageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Any change of size drops the zoom.
  fillView();
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  Q_EMIT MouseMove(event->buttons(), event->modifiers(), at.x(), at.y());
  if (!m_pressed || !(event->buttons() & Qt::LeftButton)) return;
  // Global, because move below shifts the widget and local positions with it.
  const QPointF delta = event->globalPosition() - m_dragFrom;
  if (!m_dragging) {
    const bool canPan = isZoomed() || m_originalSize;
    // Until the distance is reached the press may still be a click; m_dragFrom stays put, so small
    // moves add up. With a distance of 10, (6,3) is short and (6,4) starts the drag.
    if (!canPan || delta.manhattanLength() < QApplication::startDragDistance()) return;
    m_dragging = true;
    setCursor(Qt::ClosedHandCursor);
  }
  if (isZoomed()) {
    m_source = zoom::panned(m_source, ShownTarget(), delta, QSizeF(m_picO.size()));
    m_dirty = true;
    update();
    m_dragFrom = event->globalPosition();
  } else {
    // At its own size the whole control moves inside the viewer.
    const QPoint step = delta.toPoint();
    move(pos() + step);
    // Advances by the whole pixels moved only: a delta of 3.4 moves 3 and leaves 0.4 for the next
    // event.
    m_dragFrom += QPointF(step);
  }
}

void ImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_picO.isNull()) return;
  m_pressed = true;
  m_dragging = false;
  m_dragFrom = event->globalPosition();
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (m_picO.isNull()) return;
  if (event->button() == Qt::LeftButton) {
    // Kept before the reset, as the end of a drag must not also zoom.
    const bool dragged = m_dragging;
    m_pressed = false;
    m_dragging = false;
    if (dragged) {
      setCursor(magnifierCursor());
      return;
    }
    // With the shape kept the block is chosen inside the drawn rectangle; stretched, the whole
    // control is picture.
    if (m_keepAspect) {
      const QRectF shown = ShownTarget();
      m_source = zoom::mapToSource(m_source, shown, zoom::aspectBlock(event->position(), shown));
    } else {
      const QRect block = zoom::block(event->position().toPoint(), size());
      m_source = zoom::zoomedSource(m_source, block, size());
    }
    m_dirty = true;
    update();
    Q_EMIT Zoomed();
  } else {
    mnuRc->popup(event->globalPosition().toPoint());
  }
}

void ImageView::wheelEvent(QWheelEvent* event) {
  // One wheel notch is 120: 240 gives 1.25 squared, a factor of 1.5625, and -120 gives 0.8.
  // Without vertical movement the event is passed on to the parent.
  const double notches = event->angleDelta().y() / 120.0;
  if (m_picO.isNull() || notches == 0) return event->ignore();
  m_source = zoom::zoomAround(m_source, ShownTarget(), event->position(), std::pow(1.25, notches),
                              QSizeF(m_picO.size()));
  m_dirty = true;
  update();
  event->accept();
  Q_EMIT Zoomed();
}

void ImageView::mnuRcRe_Click() { fillView(); }

void ImageView::mnuRcDesk_Click() {
  if (m_picO.isNull()) return;
  // Saves the whole picture, whatever part is shown; the 24-bit format carries no alpha.
  const QString path = programdir::file(QStringLiteral("Ovisto.bmp"));
  // Encoded in memory and written whole, so the desktop never reads half a file.
  QByteArray bitmap;
  QBuffer buffer(&bitmap);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "bmp");
  atomicsave::Result saved;
  if (!writer.write(m_picO.convertToFormat(QImage::Format_RGB888)))
    saved.error = atomicsave::pictureNotEncoded();
  else
    saved = atomicsave::save(path, bitmap);
  if (!saved) {
    Dialogs::instance().message(this, atomicsave::failureText(path, saved),
                                QStringLiteral("Ovisto"), Dialogs::Icon::Critical);
    return;
  }
  SetWallpaper(path);
}

void ImageView::SetWallpaper(const QString& FileName) {
  auto* setter = new DesktopBackground(this);
  connect(setter, &DesktopBackground::Finished, this, [this, setter] {
    // Deferred, because the setter is still emitting this signal.
    setter->deleteLater();
    Q_EMIT WallpaperSet();
  });
  setter->start(FileName, DesktopBackground::current());
}
