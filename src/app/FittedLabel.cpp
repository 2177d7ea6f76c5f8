/*
 * Draws the label's text itself, in a font chosen afresh at each paint, so a new text or width
 * needs no extra call.
 */
#include "app/FittedLabel.h"

#include <QPainter>

namespace {
constexpr qreal kSmallestPoints = 6.5;
}

QFont FittedLabel::fittedFont() const {
  QFont f = font();
  const int width = contentsRect().width();
  // A 9 point font is tried at 9, 8.5, 8 and so on down to 6.5.
  while (f.pointSizeF() > kSmallestPoints && QFontMetrics(f).horizontalAdvance(text()) > width)
    f.setPointSizeF(qMax(kSmallestPoints, f.pointSizeF() - 0.5));
  return f;
}

void FittedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFont f = fittedFont();
  p.setFont(f);
  p.setPen(palette().color(QPalette::WindowText));
  const QRect r = contentsRect();
  const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, r.width());
  p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}
