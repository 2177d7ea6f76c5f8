/*
 * Stores a text and a note, asks for a repaint on each change, and works out their places from the
 * current width only when painting.
 */
#include "viewer/TextStrip.h"

#include <QMouseEvent>
#include <QPainter>

TextStrip::TextStrip(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  setFixedHeight(17);  // 255 twips
}

void TextStrip::print(const QString& text, bool centred) {
  m_tag = text;
  m_note.clear();
  m_centred = centred;
  update();
  Q_EMIT Printed(text);
}

void TextStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int width = fontMetrics().horizontalAdvance(m_tag);
  const int x = m_centred ? rect().width() / 2 - width / 2 : 0;
  painter.drawText(x, fontMetrics().ascent(), m_tag);
  if (m_note.isEmpty()) return;
  const int noteX = rect().width() - fontMetrics().horizontalAdvance(m_note) - 4;
  // In a strip 200 wide, centred text 100 wide ends at 150. A note 40 wide starts at 156 and is
  // drawn; one 50 wide would start at 146 and is left out.
  if (noteX <= x + width) return;  // no room beside the text
  painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
  painter.drawText(noteX, fontMetrics().ascent(), m_note);
}

void TextStrip::setNote(const QString& note) {
  m_note = note;
  update();
}

// Releasing the button after dragging off the strip is no click.
void TextStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Q_EMIT Click();
}
