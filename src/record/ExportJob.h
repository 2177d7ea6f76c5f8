#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>
#include <atomic>

#include "record/Exporter.h"

// One export on a worker thread, reporting to the thread that made it.
class ExportJob : public QObject {
  Q_OBJECT

 public:
  explicit ExportJob(QObject* parent = nullptr);
  ~ExportJob() override;  // cancels and waits

  void start(const QList<timelapse::Picture>& frames, const QString& out,
             const timelapse::Options& options);
  void cancel() { m_cancel = true; }
  bool isRunning() const { return m_running; }

  // Seconds left from the pace so far; -1 before the first frame.
  static int secondsLeft(qint64 elapsedMs, int done, int total);

 Q_SIGNALS:
  void progress(int done, int total, int secondsLeft);
  void finished(const timelapse::Result& result);

 private:
  QThreadPool m_pool;
  std::atomic<bool> m_cancel{false};
  bool m_running = false;
};
