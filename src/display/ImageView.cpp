#include "display/ImageView.h"

#include <QAction>
#include <QBuffer>
#include <QImageWriter>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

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
  if (!dirty_ && shown_.size() == size()) return;
  dirty_ = false;
  if (picO_.isNull() || size().isEmpty()) {
    shown_ = QImage();
    return;
  }
  if (source_ == QRectF(QPointF(0, 0), QSizeF(picO_.size()))) {
    shown_ = picO_.size() == size()
                 ? picO_
                 : picO_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return;
  }
  shown_ = QImage(size(), QImage::Format_RGB32);
  shown_.fill(Qt::black);
  QPainter painter(&shown_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(rect()), picO_, source_);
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
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (picO_.isNull()) return;
  if (event->button() == Qt::LeftButton) {
    const QRect block = zoom::block(event->position().toPoint(), size());
    source_ = zoom::zoomedSource(source_, block, size());
    dirty_ = true;
    update();
  } else {
    mnuRc->popup(event->globalPosition().toPoint());
  }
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
