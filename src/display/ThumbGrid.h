#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

// Placement of the thumbnail strip's pictures and captions on its scrolling sheet,
// kept apart from the widget. Element 0 always exists (hidden while the strip is
// empty); elements 1 and up exist only while they show thumbnails 2 and up.
class ThumbGrid {
 public:
  static constexpr int kThumbWidth = 80;
  static constexpr int kThumbHeight = 60;
  static constexpr int kSlotWidth = 90;
  static constexpr int kRowHeight = 80;
  static constexpr int kCaptionTop = 64;
  static constexpr int kCaptionWidth = 73;
  static constexpr int kCaptionHeight = 17;
  static constexpr int kScrollBarWidth = 17;
  static constexpr int kSheetLeft = 8;

  ThumbGrid();

  // The strip's inner size; reflows the thumbnails into the columns that now fit.
  void resize(QSize inner);

  // Appends one thumbnail; returns its element index.
  int add();
  // Drops the last element (the pictures move forward one place, the places stay).
  void removeLast();
  void clear();

  int count() const { return count_; }
  // Top-left of element i's picture and caption on the sheet.
  QPoint picturePos(int i) const { return pos_[size_t(i)]; }
  QPoint captionPos(int i) const;
  QRect pictureRect(int i) const { return QRect(picturePos(i), QSize(kThumbWidth, kThumbHeight)); }
  QRect captionRect(int i) const {
    return QRect(captionPos(i), QSize(kCaptionWidth, kCaptionHeight));
  }
  // Index of the shown thumbnail whose picture holds the sheet point, else -1.
  int pictureAt(QPoint sheetPoint) const;

  QPoint nextSlot() const { return QPoint(x_, y_); }
  int sheetHeight() const { return sheetHeight_; }
  int scrollMaximum() const { return scrollMax_; }

 private:
  int availableWidth() const { return inner_.width() - kScrollBarWidth; }
  // Starts a new row when the thumbnail after element `pred` would not fit.
  void rowTest(int pred);
  void updateScrollRange();

  QSize inner_;
  std::vector<QPoint> pos_;
  int x_ = 0;
  int y_ = 0;
  int count_ = 0;
  int sheetHeight_ = 0;
  int scrollMax_ = 0;
};
