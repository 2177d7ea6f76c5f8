/*
 * Steps a cam through Up, Failing and Down, so a run of failures gives one Down event and the next
 * picture one Back.
 */
#include "alerts/DownWatch.h"

QDateTime DownWatch::downAt() const {
  return m_state == State::Failing ? m_since.addSecs(qint64(m_downMinutes) * 60) : QDateTime();
}

std::optional<DownWatch::Event> DownWatch::failed(const QDateTime& at, const QString& error) {
  m_error = error;
  // Only the first failure sets m_since; later ones update the error without restarting the wait.
  if (m_state == State::Up) {
    m_state = State::Failing;
    m_since = at;
  }
  return check(at);
}

std::optional<DownWatch::Event> DownWatch::check(const QDateTime& at) {
  // With 5 minutes and a first failure at 12:00, this passes from 12:05 on.
  if (m_state != State::Failing || at < downAt()) return std::nullopt;
  m_state = State::Down;
  return Event::Down;
}

std::optional<DownWatch::Event> DownWatch::picture(const QDateTime&) {
  const bool wasDown = m_state == State::Down;
  m_state = State::Up;
  m_since = QDateTime();
  m_error.clear();
  return wasDown ? std::optional<Event>(Event::Back) : std::nullopt;
}
