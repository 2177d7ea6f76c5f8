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
  m_originalSize = value;
  if (value && !m_picO.isNull()) resize(m_picO.size());
}

void ImageView::setPicture(const QImage& p) {
  m_picO = p;
  if (m_originalSize && !m_picO.isNull()) resize(m_picO.size());
  fillView();
  Q_EMIT PictureLoad();
}

void ImageView::fillView() {
  m_source = QRectF(QPointF(0, 0), QSizeF(m_picO.size()));
  m_dirty = true;
  update();
}

void ImageView::render() const {
  if (!m_dirty && m_shown.size() == size()) return;
  m_dirty = false;
  if (m_picO.isNull() || size().isEmpty()) {
    m_shown = QImage();
    return;
  }
  if (m_source == QRectF(QPointF(0, 0), QSizeF(m_picO.size()))) {
    m_shown = m_picO.size() == size()
                  ? m_picO
                  : m_picO.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return;
  }
  m_shown = QImage(size(), QImage::Format_RGB32);
  m_shown.fill(Qt::black);
  QPainter painter(&m_shown);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(rect()), m_picO, m_source);
}

QImage ImageView::ShownImage() const {
  render();
  return m_shown;
}

void ImageView::paintEvent(QPaintEvent*) {
  render();
  QPainter painter(this);
  if (m_shown.isNull())
    painter.fillRect(rect(), palette().window());
  else
    painter.drawImage(0, 0, m_shown);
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
  if (m_picO.isNull()) return;
  if (event->button() == Qt::LeftButton) {
    const QRect block = zoom::block(event->position().toPoint(), size());
    m_source = zoom::zoomedSource(m_source, block, size());
    m_dirty = true;
    update();
  } else {
    mnuRc->popup(event->globalPosition().toPoint());
  }
}

void ImageView::mnuRcRe_Click() { fillView(); }

void ImageView::mnuRcDesk_Click() {
  if (m_picO.isNull()) return;
  const QString path = ProgramDir::file(QStringLiteral("Ovisto.bmp"));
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
    setter->deleteLater();
    Q_EMIT WallpaperSet();
  });
  setter->start(FileName, DesktopBackground::current());
}
