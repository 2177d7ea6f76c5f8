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

void ThumbGrid::rowTest(int pred) {
  if (availableWidth() <= pos_[size_t(pred)].x() + 2 * kThumbWidth) {
    x_ = 0;
    y_ += kRowHeight;
  }
}

// The range always follows the rows, so the sheet never scrolls into empty space.
void ThumbGrid::updateScrollRange() {
  sheetHeight_ = y_ + kRowHeight;
  scrollMax_ = std::max(0, sheetHeight_ - inner_.height());
}

void ThumbGrid::resize(QSize inner) {
  inner_ = inner;
  x_ = kEmptyX;
  y_ = kEmptyY;
  for (size_t i = 1; i < pos_.size(); ++i) {
    rowTest(int(i) - 1);
    pos_[i] = QPoint(x_, y_);
    x_ += kSlotWidth;
  }
  updateScrollRange();
}

int ThumbGrid::add() {
  if (count_ == 0) {
    count_ = 1;
    return 0;
  }
  const int index = int(pos_.size());
  rowTest(index - 1);
  pos_.push_back(QPoint(x_, y_));
  x_ += kSlotWidth;
  ++count_;
  updateScrollRange();
  return index;
}

void ThumbGrid::removeLast() {
  if (count_ <= 1) {
    clear();
    return;
  }
  pos_.pop_back();
  const QPoint last = pos_.back();
  if (availableWidth() <= last.x() + 2 * kThumbWidth) y_ -= kRowHeight;
  x_ -= kSlotWidth;
  --count_;
  updateScrollRange();
}

void ThumbGrid::clear() {
  pos_.assign(1, kFirst);
  x_ = kEmptyX;
  y_ = kEmptyY;
  count_ = 0;
  updateScrollRange();
}

int ThumbGrid::pictureAt(QPoint sheetPoint) const {
  for (int i = 0; i < count_; ++i)
    if (pictureRect(i).contains(sheetPoint)) return i;
  return -1;
}
