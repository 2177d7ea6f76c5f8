#include "display/ImageView.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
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
  setAttribute(Qt::WA_OpaquePaintEvent);

  mnuRc = new QMenu(this);
  mnuRcRe = mnuRc->addAction(QStringLiteral("Restore Image"));
  mnuRc->addSeparator();
  mnuRcDesk = mnuRc->addAction(QStringLiteral("Set as Desktop Background"));
  connect(mnuRcRe, &QAction::triggered, this, &ImageView::mnuRcRe_Click);
  connect(mnuRcDesk, &QAction::triggered, this, &ImageView::mnuRcDesk_Click);
}

void ImageView::setOriginalSize(bool value) {
  originalSize_ = value;
  if (value && !picO_.isNull()) resize(picO_.size());
}

void ImageView::setKeepAspectRatio(bool value) {
  if (keepAspect_ == value) return;
  keepAspect_ = value;
  fillView();
}

QRectF ImageView::ShownTarget() const { return zoom::target(source_.size(), size(), keepAspect_); }

bool ImageView::isZoomed() const {
  return !picO_.isNull() && source_ != QRectF(QPointF(0, 0), QSizeF(picO_.size()));
}

void ImageView::setPicture(const QImage& p) {
  picO_ = p;
  if (originalSize_ && !picO_.isNull()) resize(picO_.size());
  fillView();
  Q_EMIT PictureLoad();
}

void ImageView::fillView() {
  source_ = QRectF(QPointF(0, 0), QSizeF(picO_.size()));
  dirty_ = true;
  update();
}

void ImageView::render() const {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (!dirty_ && shown_.size() == pixels) return;
  dirty_ = false;
  if (picO_.isNull() || size().isEmpty()) {
    shown_ = QImage();
    return;
  }
  const QRectF to = ShownTarget();
  const QRectF device(to.topLeft() * ratio, to.size() * ratio);
  if (!isZoomed() && device == QRectF(QPointF(0, 0), QSizeF(pixels))) {
    // The whole picture over the whole view: a plain (smooth) scale.
    shown_ = picO_.size() == pixels
                 ? picO_
                 : picO_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shown_.setDevicePixelRatio(ratio);
    return;
  }
  shown_ = QImage(pixels, QImage::Format_RGB32);
  shown_.fill(palette().window().color());
  QPainter painter(&shown_);
  if (!isZoomed()) {
    // Scaled on its own, which filters far better than a painter shrinking it.
    const QRect at = device.toRect();
    painter.drawImage(at.topLeft(),
                      picO_.scaled(at.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  } else {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(device, picO_, source_);
  }
  painter.end();
  shown_.setDevicePixelRatio(ratio);
}

QImage ImageView::ShownImage() const {
  render();
  return shown_;
}

void ImageView::paintEvent(QPaintEvent*) {
  render();
  QPainter painter(this);
  if (shown_.isNull())
    painter.fillRect(rect(), palette().window());
  else
    painter.drawImage(0, 0, shown_);
}

void ImageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fillView();
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  Q_EMIT MouseMove(event->buttons(), event->modifiers(), at.x(), at.y());
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF delta = event->globalPosition() - dragFrom_;
  if (!dragging_) {
    const bool canPan = isZoomed() || originalSize_;
    if (!canPan || delta.manhattanLength() < QApplication::startDragDistance()) return;
    dragging_ = true;
    setCursor(Qt::ClosedHandCursor);
  }
  if (isZoomed()) {
    source_ = zoom::panned(source_, ShownTarget(), delta, QSizeF(picO_.size()));
    dirty_ = true;
    update();
    dragFrom_ = event->globalPosition();
  } else {
    // At its own size the whole control moves inside the viewer.
    const QPoint step = delta.toPoint();
    move(pos() + step);
    dragFrom_ += QPointF(step);
  }
}

void ImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || picO_.isNull()) return;
  pressed_ = true;
  dragging_ = false;
  dragFrom_ = event->globalPosition();
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (picO_.isNull()) return;
  if (event->button() == Qt::LeftButton) {
    const bool dragged = dragging_;
    pressed_ = false;
    dragging_ = false;
    if (dragged) {
      setCursor(magnifierCursor());
      return;
    }
    if (keepAspect_) {
      const QRectF shown = ShownTarget();
      source_ = zoom::mapToSource(source_, shown, zoom::aspectBlock(event->position(), shown));
    } else {
      const QRect block = zoom::block(event->position().toPoint(), size());
      source_ = zoom::zoomedSource(source_, block, size());
    }
    dirty_ = true;
    update();
  } else {
    mnuRc->popup(event->globalPosition().toPoint());
  }
}

void ImageView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (picO_.isNull() || notches == 0) return event->ignore();
  source_ = zoom::zoomAround(source_, ShownTarget(), event->position(), std::pow(1.25, notches),
                             QSizeF(picO_.size()));
  dirty_ = true;
  update();
  event->accept();
}

void ImageView::mnuRcRe_Click() { fillView(); }

void ImageView::mnuRcDesk_Click() {
  if (picO_.isNull()) return;
  const QString path = ProgramDir::file(QStringLiteral("Ovisto.bmp"));
  // Encoded in memory and written whole, so the desktop never reads half a file.
  QByteArray bitmap;
  QBuffer buffer(&bitmap);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "bmp");
  atomicsave::Result saved;
  if (!writer.write(picO_.convertToFormat(QImage::Format_RGB888)))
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
    setter->deleteLater();
    Q_EMIT WallpaperSet();
  });
  setter->start(FileName, DesktopBackground::current());
}
