/*
 * Paints numbered thumbnails and turns a press and release into a click, taking positions from a
 * grid it only reads. Grid and pictures are held by reference, so both must outlive their use
 * here, and a change to either needs a repaint from outside. Mouse positions go to the grid
 * unconverted, because this widget's coordinates are the sheet's.
 */
#include "display/ThumbSheet.h"

#include <QMouseEvent>
#include <QPainter>

#include "display/ThumbGrid.h"

ThumbSheet::ThumbSheet(const ThumbGrid& grid, const std::vector<QImage>& pictures, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_pictures(pictures) {
  // Without tracking, moves arrive only while a button is held, and hovering would not change the
  // cursor.
  setMouseTracking(true);
}

void ThumbSheet::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setPen(palette().color(QPalette::WindowText));
  for (int i = 0; i < m_grid.count() && i < int(m_pictures.size()); ++i) {
    const QRect picture = m_grid.pictureRect(i);
    const QRect caption = m_grid.captionRect(i);
    if (!event->rect().intersects(picture.united(caption))) continue;
    painter.drawImage(picture, m_pictures[size_t(i)]);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QStringLiteral("Image %1").arg(i + 1));
  }
}

void ThumbSheet::mouseMoveEvent(QMouseEvent* event) {
  if (m_grid.pictureAt(event->position().toPoint()) >= 0)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

void ThumbSheet::mousePressEvent(QMouseEvent* event) {
  m_pressed =
      event->button() == Qt::LeftButton ? m_grid.pictureAt(event->position().toPoint()) : -1;
}

void ThumbSheet::mouseReleaseEvent(QMouseEvent* event) {
  const int index = m_grid.pictureAt(event->position().toPoint());
  const bool click = event->button() == Qt::LeftButton && index >= 0 && index == m_pressed;
  // Cleared before the signal goes out, so slots run with no press pending.
  m_pressed = -1;
  if (click) Q_EMIT clicked(index);
}
