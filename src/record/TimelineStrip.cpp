/*
 * Draws a day's pictures as ticks and turns pointer and key input into a current index. xOf() and
 * msAt() convert between time of day and pixels at the present width. placeTicks() counts the
 * pictures per pixel column for paintEvent() to draw, so it has to run again when the times or the
 * width change. Pointer and keys both end in setCurrent(), which clamps the index and signals only
 * a real change.
 */
#include "record/TimelineStrip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
constexpr int kDayMs = 24 * 60 * 60 * 1000;
}

TimelineStrip::TimelineStrip(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(28);
}

void TimelineStrip::setTimes(QList<int> msOfDay) {
  m_times = std::move(msOfDay);
  // The cursor keeps its index, not its time: index 80 becomes 49 when 50 pictures remain, and -1
  // becomes 0 once there are pictures. currentChanged is not emitted here.
  m_current = m_times.isEmpty() ? -1 : std::clamp(m_current, 0, int(m_times.size()) - 1);
  placeTicks();
  update();
}

void TimelineStrip::setMarks(QList<int> msOfDay) {
  m_marks = std::move(msOfDay);
  update();
}

QColor TimelineStrip::markColor() { return {255, 150, 0}; }

int TimelineStrip::xOf(int msOfDay) const {
  const int w = std::max(1, width());
  // The product needs 64 bits: noon on a 600 pixel strip is 43200000 * 600 / 86400000 = 300.
  // Midnight at the day's end would give 600, one past the last column, hence the clamp.
  return std::clamp(int(qint64(msOfDay) * w / kDayMs), 0, w - 1);
}

int TimelineStrip::msAt(int x) const {
  const int w = std::max(1, width());
  // A drag can leave the widget, so x may be negative or beyond the width; the result stays within
  // the day.
  return int(std::clamp<qint64>(qint64(x) * kDayMs / w, 0, kDayMs - 1));
}

void TimelineStrip::placeTicks() {
  m_columns.fill(0, std::max(1, width()));
  for (int t : m_times) {
    quint16& c = m_columns[xOf(t)];
    // Stops at the type's maximum; wrapping round to 0 would erase the tick of a crowded column.
    if (c < 0xFFFF) ++c;
  }
  Q_EMIT ticksPlaced(int(m_times.size()));
}

void TimelineStrip::resizeEvent(QResizeEvent*) { placeTicks(); }

int TimelineStrip::indexAt(int msOfDay) const {
  if (m_times.isEmpty()) return -1;
  // upper_bound needs ascending times and finds the first later picture, so the one before it is
  // wanted. For times 10, 20, 20, 30 and 20 asked, that is index 2; before 10 the result of -1 is
  // raised to 0.
  const auto it = std::upper_bound(m_times.cbegin(), m_times.cend(), msOfDay);
  return std::max(0, int(it - m_times.cbegin()) - 1);
}

void TimelineStrip::setCurrent(int index) {
  if (m_times.isEmpty()) return;
  index = std::clamp(index, 0, int(m_times.size()) - 1);
  if (index == m_current) return;
  m_current = index;
  update();
  Q_EMIT currentChanged(index);
}

void TimelineStrip::scrubTo(int x) {
  if (m_times.isEmpty()) return;
  // The picture nearest to the time under the pointer.
  const int ms = msAt(x);
  int i = indexAt(ms);
  // A tie stays with the earlier picture: between 100 and 200, 150 picks 100 and 151 picks 200.
  if (i + 1 < m_times.size() && qAbs(m_times[i + 1] - ms) < qAbs(m_times[i] - ms)) ++i;
  setCurrent(i);
}

void TimelineStrip::mousePressEvent(QMouseEvent* event) { scrubTo(int(event->position().x())); }

void TimelineStrip::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) scrubTo(int(event->position().x()));
}

void TimelineStrip::keyPressEvent(QKeyEvent* event) {
  // At least one, so the page keys still move on a day of fewer than ten pictures.
  const int page = std::max(1, int(m_times.size()) / 10);
  switch (event->key()) {
    case Qt::Key_Left:
      setCurrent(m_current - 1);
      break;
    case Qt::Key_Right:
      setCurrent(m_current + 1);
      break;
    case Qt::Key_PageUp:
      setCurrent(m_current - page);
      break;
    case Qt::Key_PageDown:
      setCurrent(m_current + page);
      break;
    case Qt::Key_Home:
      setCurrent(0);
      break;
    case Qt::Key_End:
      setCurrent(int(m_times.size()) - 1);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void TimelineStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  const int top = 4, bottom = height() - 4;
  // Hour marks.
  painter.setPen(palette().mid().color());
  for (int h = 0; h <= 24; h += 3)
    painter.drawLine(xOf(h * 3600000), bottom - 3, xOf(h * 3600000), bottom);
  painter.setPen(palette().text().color());
  for (int x = 0; x < m_columns.size(); ++x)
    if (m_columns[x]) painter.drawLine(x, top + 4, x, bottom - 4);
  // Above the ticks, so a mark stays visible on a busy stretch of the day.
  painter.setPen(Qt::NoPen);
  painter.setBrush(markColor());
  for (int ms : std::as_const(m_marks)) {
    const int x = xOf(ms);
    painter.drawPolygon(QPolygon({QPoint(x - 3, top), QPoint(x + 4, top), QPoint(x, top + 4)}));
  }
  // An index of 0 or more implies that m_times is not empty, since setTimes() resets it to -1 for
  // an empty day.
  if (m_current >= 0) {
    painter.setPen(QPen(palette().highlight().color(), 2));
    const int x = xOf(m_times[m_current]);
    painter.drawLine(x, top, x, bottom);
  }
  if (hasFocus()) {
    painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}
