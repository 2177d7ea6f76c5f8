#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>

#include "rtsp/RtspFailure.h"
#include "rtsp/RtspSession.h"
#include "rtsp/RtspSource.h"

class QThread;

namespace rtsp {

// One RTSP stream for a view: the session runs on a worker thread of its own,
// and its pictures come here newest-only: a picture that arrives while the
// previous one has not been taken yet replaces it, so a busy user-interface
// thread drops frames instead of queueing them. A picture that carries the
// period's sample is never replaced: the ones after it are dropped until it is
// taken. Opening again or closing leaves the old worker to end on its own;
// nothing of it arrives any more.
class Stream : public QObject {
  Q_OBJECT
 public:
  explicit Stream(QObject* parent = nullptr);
  ~Stream() override;  // waits for the workers, which end within a tenth of a second

  void open(const Source& source);
  void close();
  State state() const { return m_state; }
  const Ending& ending() const { return m_ending; }

  // Apply to the running stream at once.
  void setFit(const QSize& fit);
  void setKeyFramesOnly(bool on);

  // Pictures shown per second over the last two seconds.
  double fps() const;
  qint64 framesDecoded() const;  // by the worker
  qint64 framesShown() const { return m_shown; }
  qint64 framesDropped() const { return m_dropped; }
  // From the last picture's conversion on the worker to its signal here.
  double lastLatencyMs() const { return m_latencyMs; }

 Q_SIGNALS:
  void stateChanged(rtsp::State state);
  // Each picture shown, once, with the frame's own size. sample: for one
  // picture per Source::samplePeriodMs, a JPEG of the frame at full size;
  // else empty.
  void frame(const QImage& image, const QByteArray& sample, QSize fullSize);
  // The stream ended by itself; ending() says why.
  void ended(const rtsp::Ending& ending);

 private:
  struct Run;
  void take(const std::shared_ptr<Run>& run);
  void finished(const std::shared_ptr<Run>& run, const Ending& ending);
  void changed(const std::shared_ptr<Run>& run, State state);

  static constexpr qint64 kFpsWindowNs = 2'000'000'000;

  std::shared_ptr<Run> m_run;
  QList<QPointer<QThread>> m_workers;
  State m_state = State::Idle;
  Ending m_ending;
  qint64 m_shown = 0;
  qint64 m_dropped = 0;
  double m_latencyMs = 0;
  QList<qint64> m_shownAt;  // ns of the pictures shown lately, for fps()
};

}  // namespace rtsp
