/*
 * Lays thumbnails out in rows and works out how far the sheet scrolls. m_x and m_y mark where the
 * next slot goes; add and removeLast move them by one slot, while resize lays the slots out again
 * from the second one on.
 */
#include "display/ThumbGrid.h"

#include <algorithm>

namespace {
constexpr QPoint kFirst(0, 8);
constexpr QPoint kFirstCaption(2, 72);
constexpr int kEmptyX = 90;
constexpr int kEmptyY = 8;
}  // namespace

ThumbGrid::ThumbGrid() { clear(); }

QPoint ThumbGrid::captionPos(int i) const {
  if (i == 0) return kFirstCaption;
  return picturePos(i) + QPoint(5, kCaptionTop);
}

// Wraps by the previous slot: one at x 90 starts a new row once the width is at most 90 plus two
// thumb widths.
void ThumbGrid::rowTest(int pred) {
  if (availableWidth() <= m_pos[size_t(pred)].x() + 2 * kThumbWidth) {
    m_x = 0;
    m_y += kRowHeight;
  }
}

// The range always follows the rows, so the sheet never scrolls into empty space.
void ThumbGrid::updateScrollRange() {
  m_sheetHeight = m_y + kRowHeight;
  m_scrollMax = std::max(0, m_sheetHeight - m_inner.height());
}

void ThumbGrid::resize(QSize inner) {
  m_inner = inner;
  m_x = kEmptyX;
  m_y = kEmptyY;
  for (size_t i = 1; i < m_pos.size(); ++i) {
    rowTest(int(i) - 1);
    m_pos[i] = QPoint(m_x, m_y);
    m_x += kSlotWidth;
  }
  updateScrollRange();
}

int ThumbGrid::add() {
  if (m_count == 0) {
    m_count = 1;
    return 0;
  }
  const int index = int(m_pos.size());
  rowTest(index - 1);
  m_pos.push_back(QPoint(m_x, m_y));
  m_x += kSlotWidth;
  ++m_count;
  updateScrollRange();
  return index;
}

void ThumbGrid::removeLast() {
  if (m_count <= 1) {
    clear();
    return;
  }
  m_pos.pop_back();
  const QPoint last = m_pos.back();
  // Repeats rowTest's condition on the slot before: if the removed one had opened a row, that row
  // goes too.
  if (availableWidth() <= last.x() + 2 * kThumbWidth) m_y -= kRowHeight;
  m_x -= kSlotWidth;
  --m_count;
  updateScrollRange();
}

void ThumbGrid::clear() {
  m_pos.assign(1, kFirst);
  m_x = kEmptyX;
  m_y = kEmptyY;
  m_count = 0;
  updateScrollRange();
}

int ThumbGrid::pictureAt(QPoint sheetPoint) const {
  // Bounded by m_count, as m_pos has an entry even with no thumbnails.
  for (int i = 0; i < m_count; ++i)
    if (pictureRect(i).contains(sheetPoint)) return i;
  return -1;
}
