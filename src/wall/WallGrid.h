#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where the wall's tiles go: the most nearly square grid for their count,
// filled row by row, reflowed for every size of the window.
namespace wallgrid {

// Columns and rows for n tiles: ceil(sqrt(n)) columns, as many rows as needed.
QSize shape(int n);

// The n cells of the grid over `area`, `gap` pixels apart; the last pixels
// left by the division go to the last column and row.
QList<QRect> cells(int n, QSize area, int gap);

// A picture of size `picture` drawn as large as fits in `cell` with its shape kept, centred.
QRect fitted(QSize picture, const QRect& cell);

}  // namespace wallgrid
