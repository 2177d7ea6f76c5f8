/*
 * Counts one-second ticks up to the period, or up to a failed fetch's wait while one is set, then
 * tells the caller to fetch or to stop. press() only marks the period text with a leading "r"; the
 * next tick() strips the mark and restarts the count.
 */
#include "feed/RefreshCountdown.h"

#include <cmath>

#include "common/Rounding.h"

int RefreshCountdown::period() const {
  const QString digits = m_period.startsWith(QLatin1Char('r')) ? m_period.mid(1) : m_period;
  return digits.toInt();
}

QString RefreshCountdown::press() {
  if (!m_period.startsWith(QLatin1Char('r'))) m_period.prepend(QLatin1Char('r'));
  return QStringLiteral("Timer: Refreshing in ") + QString::number(period()) +
         QStringLiteral(" sec(s)");
}

RefreshCountdown::Tick RefreshCountdown::tick(bool hasUrl) {
  if (m_period.startsWith(QLatin1Char('r'))) {
    // The tick that restarts also counts as a second: "r30" at counter 7 becomes "30" at counter
    // 1, with 29 left.
    m_counter = 0;
    m_period.remove(0, 1);
  }
  ++m_counter;
  // Reached or passed, because setPeriod() leaves the counter alone: at 20 of 30, a new period of
  // 10 fires on the next tick.
  if (m_counter >= (retrying() ? m_retry : period())) {
    m_counter = 0;
    return hasUrl ? Tick::Fetch : Tick::StopNoUrl;
  }
  return Tick::Counting;
}

QString RefreshCountdown::tooltip() const {
  if (retrying())
    return QStringLiteral("Timer: Retrying in ") + QString::number(m_retry - m_counter) +
           QStringLiteral(" sec(s)");
  return QStringLiteral("Refreshing in ") + QString::number(period() - m_counter) +
         QStringLiteral(" sec(s)");
}

QString RefreshCountdown::retryIn(int seconds) {
  // Zero means no wait is pending, so the shortest wait is 1.
  m_retry = qMax(1, seconds);
  m_counter = 0;
  return tooltip();
}

void RefreshCountdown::setPeriod(int seconds) {
  // A pending restart survives a change of period.
  const bool restart = m_period.startsWith(QLatin1Char('r'));
  m_period = (restart ? QStringLiteral("r") : QString()) + QString::number(seconds);
}

RefreshCountdown::Custom RefreshCountdown::parseCustom(const QString& answer, int* seconds) {
  if (answer.isEmpty()) return Custom::Empty;
  bool ok = false;
  const double value = answer.trimmed().toDouble(&ok);
  if (!ok || std::isnan(value)) return Custom::NotANumber;
  // Huge values are refused before rounding; the check after it catches a value such as 32767.5 if
  // it rounds up to 32768.
  if (!std::isfinite(value) || value > 32767.5 || value < -32768.5) return Custom::TooLarge;
  const auto n = roundHalfEven(value);
  if (n > 32767 || n < -32768) return Custom::TooLarge;
  if (seconds) *seconds = int(n);
  return Custom::Ok;
}
