#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Cam down and cam back: after failed fetches for downMinutes, one "down";
// at the first picture after that, one "back". Times come from the caller.
class DownWatch {
 public:
  enum class Event { Down, Back };
  enum class State { Up, Failing, Down };

  explicit DownWatch(int downMinutes = 5) : m_downMinutes(downMinutes) {}
  void setDownMinutes(int minutes) { m_downMinutes = minutes; }

  std::optional<Event> failed(const QDateTime& at, const QString& error);
  std::optional<Event> picture(const QDateTime& at);
  // Between fetches: a cam that stays silent long enough is down too.
  std::optional<Event> check(const QDateTime& at);

  State state() const { return m_state; }
  QDateTime failingSince() const { return m_since; }
  QString lastError() const { return m_error; }
  // When check() would report down, while failing; invalid otherwise.
  QDateTime downAt() const;

 private:
  int m_downMinutes;
  State m_state = State::Up;
  QDateTime m_since;
  QString m_error;
};
