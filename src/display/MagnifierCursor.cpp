/*
 * Paints a lens with a handle on a transparent pixmap and makes a cursor of it.
 */
#include "display/MagnifierCursor.h"

#include <QPainter>
#include <QPixmap>

QCursor magnifierCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Dark outline under a light stroke keeps it visible on any picture.
  for (const auto& [colour, width] :
       {std::pair{QColor(Qt::black), 4.0}, {QColor(Qt::white), 2.0}}) {
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(12, 12), 8, 8);
    painter.drawLine(QPointF(18, 18), QPointF(28, 28));
  }
  // The painter must let go of the pixmap before the cursor is made from it.
  painter.end();
  // The hot spot is the centre of the circle drawn above.
  return QCursor(pixmap, 12, 12);
}
