#include "display/ThumbSheet.h"

#include <QMouseEvent>
#include <QPainter>

#include "display/ThumbGrid.h"

ThumbSheet::ThumbSheet(const ThumbGrid& grid, const std::vector<QImage>& pictures, QWidget* parent)
    : QWidget(parent), grid_(grid), pictures_(pictures) {
  setMouseTracking(true);
}

void ThumbSheet::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setPen(palette().color(QPalette::WindowText));
  for (int i = 0; i < grid_.count() && i < int(pictures_.size()); ++i) {
    const QRect picture = grid_.pictureRect(i);
    const QRect caption = grid_.captionRect(i);
    if (!event->rect().intersects(picture.united(caption))) continue;
    painter.drawImage(picture, pictures_[size_t(i)]);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QStringLiteral("Image %1").arg(i + 1));
  }
}

void ThumbSheet::mouseMoveEvent(QMouseEvent* event) {
  if (grid_.pictureAt(event->position().toPoint()) >= 0)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

void ThumbSheet::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? grid_.pictureAt(event->position().toPoint()) : -1;
}

void ThumbSheet::mouseReleaseEvent(QMouseEvent* event) {
  const int index = grid_.pictureAt(event->position().toPoint());
  const bool click = event->button() == Qt::LeftButton && index >= 0 && index == pressed_;
  pressed_ = -1;
  if (click) Q_EMIT clicked(index);
}
