/*
 * A small window that stays on top and shows the progress its caller reports through
 * setProgress().
 */
#include "viewer/frmMovie.h"

#include <QProgressBar>

namespace {
constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) { return twips / kTwipsPerPixel; }
}  // namespace

frmMovie::frmMovie(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), pBar_(new QProgressBar(this)) {
  setWindowTitle(QStringLiteral("Saving Movie"));
  setFixedSize(px(3345), px(615));
  pBar_->setGeometry(px(120), px(120), px(3135), px(375));
  pBar_->setMinimum(0);
  pBar_->setTextVisible(false);
}

void frmMovie::setProgress(int value, int maximum) {
  // With a minimum and maximum of 0, QProgressBar would show a busy indicator instead of progress.
  pBar_->setMaximum(std::max(maximum, 1));
  pBar_->setValue(std::min(value, pBar_->maximum()));
  // Draws at once, without waiting for the event loop.
  pBar_->repaint();
}
