#include "viewer/MoviePlayer.h"

#include <cmath>

MoviePlayer::MoviePlayer(std::function<int()> entryCount, QObject* parent)
    : QObject(parent), entryCount_(std::move(entryCount)) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &MoviePlayer::tmrPlay_Timer);
}

bool MoviePlayer::play(double delaySeconds) {
  stop();
  if (entryCount_() <= 0) return false;
  position_ = 0;
  passCount_ = 0;
  timer_.start(std::max(0, int(std::lround(delaySeconds * 1000.0))));
  tmrPlay_Timer();
  return true;
}

void MoviePlayer::stop() { timer_.stop(); }

void MoviePlayer::tmrPlay_Timer() {
  const int count = entryCount_();
  ++position_;
  // A new pass also starts early when entries went away under us.
  if (position_ > passCount_ || position_ > count) {
    passCount_ = count;
    position_ = 1;
  }
  if (position_ > passCount_) return;  // the history is empty for now
  Q_EMIT showFrame(position_);
}
