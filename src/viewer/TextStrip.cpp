#include "viewer/TextStrip.h"

#include <QMouseEvent>
#include <QPainter>

TextStrip::TextStrip(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  setFixedHeight(17);  // 255 twips
}

void TextStrip::print(const QString& text, bool centred) {
  m_tag = text;
  m_centred = centred;
  update();
  Q_EMIT Printed(text);
}

void TextStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int width = fontMetrics().horizontalAdvance(m_tag);
  const int x = m_centred ? rect().width() / 2 - width / 2 : 0;
  painter.drawText(x, fontMetrics().ascent(), m_tag);
}

void TextStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Q_EMIT Click();
}
