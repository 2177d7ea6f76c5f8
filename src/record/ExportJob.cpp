/*
 * Runs one export at a time on a single pool thread and sends progress and the result back as
 * queued calls to the job's own thread. m_running is changed in start() and in such a queued call,
 * not on the worker; m_cancel is read by the worker and so is atomic.
 */
#include "record/ExportJob.h"

ExportJob::ExportJob(QObject* parent) : QObject(parent) { m_pool.setMaxThreadCount(1); }

ExportJob::~ExportJob() {
  // The worker uses this object and its m_cancel, so members must outlive it.
  m_cancel = true;
  m_pool.waitForDone();
}

int ExportJob::secondsLeft(qint64 elapsedMs, int done, int total) {
  if (done <= 0) return -1;
  // Adding 999 rounds up: 10 of 40 frames in 2500 ms leave 7500 ms, given as 8 s.
  return int((elapsedMs * (total - done) / done + 999) / 1000);
}

void ExportJob::start(const QList<timelapse::Picture>& frames, const QString& out,
                      const timelapse::Options& options) {
  if (m_running) return;
  m_running = true;
  m_cancel = false;
  ExportJob* self = this;
  m_pool.start([self, frames, out, options] {
    QElapsedTimer clock;
    clock.start();
    const auto onProgress = [&](int done, int total) {
      const int left = secondsLeft(clock.elapsed(), done, total);
      QMetaObject::invokeMethod(
          self, [self, done, total, left] { Q_EMIT self->progress(done, total, left); },
          Qt::QueuedConnection);
    };
    const timelapse::Result result =
        timelapse::exportFrames(frames, out, options, onProgress, &self->m_cancel);
    QMetaObject::invokeMethod(
        self,
        [self, result] {
          self->m_running = false;
          Q_EMIT self->finished(result);
        },
        Qt::QueuedConnection);
  });
}
