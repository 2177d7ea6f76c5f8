#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

// The worst lateness of a 10 ms timer on the user-interface thread: how long
// the window could not have answered the user.
class LagMeter {
 public:
  LagMeter() {
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(10);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] {
      m_maxLagNs = std::max(m_maxLagNs, m_sinceTick.nsecsElapsed() - 10000000);
      m_sinceTick.start();
    });
  }
  void start() {
    m_sinceTick.start();
    m_ticker.start();
  }
  void stop() { m_ticker.stop(); }
  qint64 maxLagNs() const { return std::max<qint64>(0, m_maxLagNs); }

 private:
  QTimer m_ticker;
  QElapsedTimer m_sinceTick;
  qint64 m_maxLagNs = 0;
};
