#pragma once

#include <QString>

// The refresh countdown's arithmetic, apart from timers and menus. The period
// is kept as text: whole seconds, with a leading "r" when the next tick must
// start counting afresh.
class RefreshCountdown {
 public:
  enum class Tick { Counting, Fetch, StopNoUrl };

  QString periodText() const { return m_period; }
  int counter() const { return m_counter; }
  int period() const;
  // Seconds until the next fetch: of the period, or of a failure's wait.
  int remaining() const { return (retrying() ? m_retry : period()) - m_counter; }

  // The Timer button went down; returns its tooltip.
  QString press();
  // One second passed; hasUrl tells whether a fetch can start.
  Tick tick(bool hasUrl);
  // "Refreshing in N sec(s)" after a tick; "Timer: Retrying in N sec(s)"
  // while a failed fetch is waited out.
  QString tooltip() const;
  void setPeriod(int seconds);

  // After a failed fetch the next one waits `seconds` instead of the period,
  // counted from now; returns the tooltip.
  QString retryIn(int seconds);
  // A fetch that finished, or the Timer button released: the period again.
  void clearRetry() { m_retry = 0; }
  bool retrying() const { return m_retry > 0; }

  // A custom answer. Empty: nothing to do. Otherwise one of the outcomes
  // below; on Ok the period is set and seconds holds it.
  enum class Custom { Empty, NotANumber, TooLarge, Ok };
  static Custom parseCustom(const QString& answer, int* seconds);

 private:
  QString m_period = QStringLiteral("30");
  int m_counter = 0;
  int m_retry = 0;  // seconds to wait instead of the period; 0: none
};
