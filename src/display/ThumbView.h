#pragma once

#include <QImage>
#include <QList>
#include <QWidget>
#include <vector>

#include "display/ThumbGrid.h"

class QScrollBar;
class ThumbSheet;

// The history as a grid of 80x60 thumbnails captioned "Image n", wrapped into rows
// with a vertical scroll bar. Thumbnails are numbered from 1.
class ThumbView : public QWidget {
  Q_OBJECT
 public:
  explicit ThumbView(QWidget* parent = nullptr);

  // Thumbnail Num (1-based), kept at thumbnail size; a null image when out of range.
  QImage Picture(int Num) const;
  int Count() const { return m_grid.count(); }

  void Clear();
  void AddImage(const QImage& xPic);
  // Drops thumbnail Num's picture; the later pictures move forward one place.
  void RemImage(int Num);
  // Rebuilds the strip from the list (emptied first unless ClearAll is false).
  void ShowImages(const QList<QImage>& imglst, bool ClearAll = true);

  const ThumbGrid& grid() const { return m_grid; }
  QScrollBar* vs = nullptr;
  ThumbSheet* picBack = nullptr;

 Q_SIGNALS:
  void ImageClick(int ImgNum);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void append(const QImage& picture);
  void syncWidgets();

  ThumbGrid m_grid;
  std::vector<QImage> m_pictures;
};
