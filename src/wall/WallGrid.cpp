/*
 * Computes the wall's layout from plain numbers, with no widget involved. cells() takes its
 * columns and rows from shape() and divides the area among them, while fitted() places one picture
 * inside one cell.
 */
#include "wall/WallGrid.h"

#include <algorithm>
#include <cmath>

namespace wallgrid {

QSize shape(int n) {
  if (n <= 0) return QSize(0, 0);
  int columns = int(std::ceil(std::sqrt(double(n))));
  while ((columns - 1) * (columns - 1) >= n) --columns;  // guards against rounding up
  while (columns * columns < n) ++columns;
  // Rounded up: 5 tiles give 3 columns and (5 + 2) / 3 = 2 rows.
  const int rows = (n + columns - 1) / columns;
  return QSize(columns, rows);
}

QList<QRect> cells(int n, QSize area, int gap) {
  QList<QRect> out;
  const QSize grid = shape(n);
  // Must come before the divisions: for n <= 0 the grid has 0 columns and 0 rows.
  if (n <= 0 || area.isEmpty()) return out;
  const int width = std::max(0, (area.width() - gap * (grid.width() - 1)) / grid.width());
  const int height = std::max(0, (area.height() - gap * (grid.height() - 1)) / grid.height());
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    const int column = i % grid.width();
    const int row = i / grid.width();
    const int left = column * (width + gap);
    const int top = row * (height + gap);
    // For example, 3 columns over 100 pixels with a gap of 4 are 30 wide; the last starts at 68
    // and takes the remaining 32.
    const int w = column == grid.width() - 1 ? std::max(0, area.width() - left) : width;
    const int h = row == grid.height() - 1 ? std::max(0, area.height() - top) : height;
    out.append(QRect(left, top, w, h));
  }
  return out;
}

QRect fitted(QSize picture, const QRect& cell) {
  if (picture.isEmpty() || cell.isEmpty()) return cell;
  const QSize size = picture.scaled(cell.size(), Qt::KeepAspectRatio);
  return QRect(cell.x() + (cell.width() - size.width()) / 2,
               cell.y() + (cell.height() - size.height()) / 2, size.width(), size.height());
}

}  // namespace wallgrid
