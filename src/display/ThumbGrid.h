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

  int count() const { return m_count; }
  // Top-left of element i's picture and caption on the sheet.
  QPoint picturePos(int i) const { return m_pos[size_t(i)]; }
  QPoint captionPos(int i) const;
  QRect pictureRect(int i) const { return QRect(picturePos(i), QSize(kThumbWidth, kThumbHeight)); }
  QRect captionRect(int i) const {
    return QRect(captionPos(i), QSize(kCaptionWidth, kCaptionHeight));
  }
  // Index of the shown thumbnail whose picture holds the sheet point, else -1.
  int pictureAt(QPoint sheetPoint) const;

  QPoint nextSlot() const { return QPoint(m_x, m_y); }
  int sheetHeight() const { return m_sheetHeight; }
  int scrollMaximum() const { return m_scrollMax; }

 private:
  int availableWidth() const { return m_inner.width() - kScrollBarWidth; }
  // Starts a new row when the thumbnail after element `pred` would not fit.
  void rowTest(int pred);
  void updateScrollRange();

  QSize m_inner;
  std::vector<QPoint> m_pos;
  int m_x = 0;
  int m_y = 0;
  int m_count = 0;
  int m_sheetHeight = 0;
  int m_scrollMax = 0;
};
