/*
 * Paints a small camera at five sizes and keeps the result as one shared icon.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap drawCamera(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Shapes are given on a 32 by 32 grid; at size 16 the scale is 0.5, so the 26-wide body becomes
  // 13 pixels.
  p.scale(size / 32.0, size / 32.0);
  p.setPen(QPen(QColor(30, 40, 60), 1.5));
  p.setBrush(QColor(70, 110, 170));
  p.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
  p.drawRect(QRectF(10, 5, 10, 5));
  p.setBrush(QColor(220, 235, 250));
  p.drawEllipse(QPointF(16, 18), 6.5, 6.5);
  p.setBrush(QColor(30, 40, 60));
  p.drawEllipse(QPointF(16, 18), 3, 3);
  p.setBrush(QColor(240, 80, 60));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(25, 13), 1.5, 1.5);
  return pixmap;
}

}  // namespace

// Pixmaps need a running QGuiApplication, so the first call must come after it exists.
QIcon appIcon() {
  static const QIcon icon = [] {
    QIcon i;
    for (int size : {16, 22, 32, 48, 64}) i.addPixmap(drawCamera(size));
    return i;
  }();
  return icon;
}
