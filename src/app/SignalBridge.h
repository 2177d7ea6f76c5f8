#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the event loop. The handler
// only writes one byte to a pipe; all work happens in the slot.
class SignalBridge : public QObject {
  Q_OBJECT
 public:
  explicit SignalBridge(QObject* parent = nullptr);
  ~SignalBridge() override;

 Q_SIGNALS:
  void terminationRequested(int signalNumber);

 private:
  void readPipe();
  QSocketNotifier* m_notifier = nullptr;
};
