#pragma once

#include <QObject>
#include <functional>

// An end asked for from outside (SIGTERM, SIGINT) waits until the program can
// take it: after start-up, and outside any dialog. Open dialogs are closed
// (as if cancelled) so that their callers finish before the shutdown runs;
// otherwise the shutdown could save a list that is only half loaded.
class EndRequest : public QObject {
  Q_OBJECT
 public:
  // A loop that does not end within this many tries is left to itself.
  static constexpr int kMaxTries = 40;
  static constexpr int kRetryMs = 50;

  explicit EndRequest(std::function<void()> end, QObject* parent = nullptr);

  // Start-up is over: a request made during it runs now.
  void started();
  void request();

 private:
  void attempt();

  std::function<void()> m_end;
  bool m_started = false;
  bool m_pending = false;
  int m_tries = 0;
};
