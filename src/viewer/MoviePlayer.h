#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// Plays the history: shows entries 1 to N one per timer tick, over and over,
// until stopped. N is read again at the start of every pass, so pictures
// fetched while playing join the next pass. Nothing waits in a loop: between
// frames the event loop is idle.
class MoviePlayer : public QObject {
  Q_OBJECT
 public:
  // entryCount gives the number of history entries at the moment it is asked.
  explicit MoviePlayer(std::function<int()> entryCount, QObject* parent = nullptr);

  // Shows entry 1 at once, then the next one every delaySeconds. False (and
  // nothing played) when the history is empty.
  bool play(double delaySeconds);
  void stop();
  bool isPlaying() const { return m_timer->isActive(); }
  int interval() const { return m_timer->interval(); }

  // One tick of the frame timer: shows the next entry.
  void tmrPlay_Timer();

 Q_SIGNALS:
  void showFrame(int position);  // 1-based

 private:
  std::function<int()> m_entryCount;
  QTimer* m_timer;  // "tmrPlay"
  int m_position = 0;
  int m_passCount = 0;
};
