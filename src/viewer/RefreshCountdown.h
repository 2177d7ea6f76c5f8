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

  // The Timer button went down; returns its tooltip.
  QString press();
  // One second passed; hasUrl tells whether a fetch can start.
  Tick tick(bool hasUrl);
  // "Refreshing in N sec(s)" after a tick.
  QString tooltip() const;
  void setPeriod(int seconds);

  // A custom answer. Empty: nothing to do. Otherwise one of the outcomes
  // below; on Ok the period is set and seconds holds it.
  enum class Custom { Empty, NotANumber, TooLarge, Ok };
  static Custom parseCustom(const QString& answer, int* seconds);

 private:
  QString m_period = QStringLiteral("30");
  int m_counter = 0;
};
