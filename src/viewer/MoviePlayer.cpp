/*
 * Walks a position through the history entries on a repeating timer and signals each one to be
 * shown.
 */
#include "viewer/MoviePlayer.h"

#include <cmath>

MoviePlayer::MoviePlayer(std::function<int()> entryCount, QObject* parent)
    : QObject(parent), m_entryCount(std::move(entryCount)), m_timer(new QTimer(this)) {
  m_timer->setObjectName(QStringLiteral("tmrPlay"));
  m_timer->setTimerType(Qt::PreciseTimer);
  connect(m_timer, &QTimer::timeout, this, &MoviePlayer::tmrPlay_Timer);
}

bool MoviePlayer::play(double delaySeconds) {
  stop();
  if (m_entryCount() <= 0) return false;
  // With both at 0 the first tick moves to 1, which is past the pass, so it reads the count and
  // starts at entry 1.
  m_position = 0;
  m_passCount = 0;
  // Started before the first frame is shown, so that a showFrame handler calling stop() does end
  // the playing.
  m_timer->start(std::max(0, int(std::lround(delaySeconds * 1000.0))));
  tmrPlay_Timer();
  return true;
}

void MoviePlayer::stop() { m_timer->stop(); }

void MoviePlayer::tmrPlay_Timer() {
  const int count = m_entryCount();
  ++m_position;
  // A new pass also starts early when entries went away under us.
  if (m_position > m_passCount || m_position > count) {
    m_passCount = count;
    m_position = 1;
  }
  if (m_position > m_passCount) return;  // the history is empty for now
  Q_EMIT showFrame(m_position);
}
