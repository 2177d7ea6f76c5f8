/*
 * Turns a left-button drag into offsets from the press point, between a start and a finish signal.
 */
#include "app/ColumnSplitter.h"

#include <QMouseEvent>

ColumnSplitter::ColumnSplitter(QWidget* parent) : QWidget(parent) { setCursor(Qt::SplitHCursor); }

void ColumnSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_pressed = true;
  // Screen coordinates stay valid while the handle itself moves; local ones would shift with it.
  m_pressX = qRound(event->globalPosition().x());
  Q_EMIT dragStarted();
}

void ColumnSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (m_pressed) Q_EMIT dragged(qRound(event->globalPosition().x()) - m_pressX);
}

void ColumnSplitter::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressed) return;
  m_pressed = false;
  // The last position is reported before the finish.
  Q_EMIT dragged(qRound(event->globalPosition().x()) - m_pressX);
  Q_EMIT dragFinished();
}
