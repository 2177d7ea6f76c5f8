/*
 * Keeps a list of scaled pictures in step with a grid of places and shows them on a child sheet
 * beside a scroll bar. Additions, removals and clearing touch both list and grid, then
 * syncWidgets() fits the child widgets to the result. Scrolling moves the whole sheet, its top
 * being the bar's value negated. Callers number thumbnails from 1, while the list and the sheet
 * count from 0.
 */
#include "display/ThumbView.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include "display/ThumbSheet.h"

namespace {

constexpr int kPageStep = 160;

QImage thumbnail(const QImage& picture) {
  const QSize size(ThumbGrid::kThumbWidth, ThumbGrid::kThumbHeight);
  // A null picture is stored as it is, so it still takes up a place and a number.
  if (picture.isNull() || picture.size() == size) return picture;
  return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

ThumbView::ThumbView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  picBack = new ThumbSheet(m_grid, m_pictures, this);
  vs = new QScrollBar(Qt::Vertical, this);
  vs->setSingleStep(ThumbGrid::kRowHeight);
  vs->setPageStep(kPageStep);
  vs->setRange(0, 0);
  connect(vs, &QScrollBar::valueChanged, this,
          [this](int value) { picBack->move(ThumbGrid::kSheetLeft, -value); });
  connect(picBack, &ThumbSheet::clicked, this, [this](int index) { Q_EMIT ImageClick(index + 1); });
  syncWidgets();
}

QImage ThumbView::Picture(int Num) const {
  if (Num < 1 || Num > int(m_pictures.size())) return QImage();
  return m_pictures[size_t(Num - 1)];
}

void ThumbView::append(const QImage& picture) {
  m_grid.add();
  m_pictures.push_back(thumbnail(picture));
}

void ThumbView::AddImage(const QImage& xPic) {
  append(xPic);
  syncWidgets();
}

void ThumbView::RemImage(int Num) {
  if (Num < 1 || Num > int(m_pictures.size())) return;
  m_pictures.erase(m_pictures.begin() + (Num - 1));
  m_grid.removeLast();
  syncWidgets();
}

void ThumbView::Clear() {
  m_pictures.clear();
  m_grid.clear();
  syncWidgets();
}

void ThumbView::ShowImages(const QList<QImage>& imglst, bool ClearAll) {
  if (ClearAll) {
    m_pictures.clear();
    m_grid.clear();
  }
  // append() leaves the widgets alone, so a long list costs one layout.
  for (const QImage& picture : imglst) append(picture);
  syncWidgets();
}

void ThumbView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  syncWidgets();
}

void ThumbView::wheelEvent(QWheelEvent* event) { QCoreApplication::sendEvent(vs, event); }

void ThumbView::syncWidgets() {
  m_grid.resize(size());
  vs->setGeometry(width() - ThumbGrid::kScrollBarWidth, 0, ThumbGrid::kScrollBarWidth, height());
  // The grid must have reflowed before this. Lowering the maximum can also lower the bar's value:
  // at 200 with a new maximum of 80 it becomes 80, and the sheet's top below must use that.
  vs->setMaximum(m_grid.scrollMaximum());
  // Only while the rows do not fit; the grid keeps its width free either way.
  vs->setVisible(m_grid.scrollMaximum() > 0);
  picBack->setGeometry(ThumbGrid::kSheetLeft, -vs->value(), width(), m_grid.sheetHeight());
  // The sheet's rectangle extends under the bar.
  vs->raise();
  picBack->update();
}
