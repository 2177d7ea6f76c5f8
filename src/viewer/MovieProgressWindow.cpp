/*
 * A fixed-size window holding one progress bar, with its measures given in twips and turned into
 * pixels.
 */
#include "viewer/MovieProgressWindow.h"

#include <QProgressBar>

namespace {
constexpr int kTwipsPerPixel = 15;
// The division drops the remainder: px(3345) is 223 and px(615) is 41.
constexpr int px(int twips) { return twips / kTwipsPerPixel; }
}  // namespace

MovieProgressWindow::MovieProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_pBar(new QProgressBar(this)) {
  setObjectName(QStringLiteral("frmMovie"));
  m_pBar->setObjectName(QStringLiteral("pBar"));
  setWindowTitle(QStringLiteral("Saving Movie"));
  setFixedSize(px(3345), px(615));
  m_pBar->setGeometry(px(120), px(120), px(3135), px(375));
  m_pBar->setMinimum(0);
  m_pBar->setTextVisible(false);
}

void MovieProgressWindow::setProgress(int value, int maximum) {
  // A maximum of 0 would turn the bar into a busy indicator. It is set before the value because
  // setValue() ignores a value outside the range.
  m_pBar->setMaximum(std::max(maximum, 1));
  m_pBar->setValue(std::min(value, m_pBar->maximum()));
  m_pBar->repaint();
}
