#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

class ThumbGrid;

// The scrolling sheet of the thumbnail strip: paints the thumbnails and their
// captions where the grid puts them and reports clicks on a picture.
class ThumbSheet : public QWidget {
  Q_OBJECT
 public:
  ThumbSheet(const ThumbGrid& grid, const std::vector<QImage>& pictures, QWidget* parent);

 Q_SIGNALS:
  void clicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  const ThumbGrid& m_grid;
  const std::vector<QImage>& m_pictures;
  int m_pressed = -1;
};
