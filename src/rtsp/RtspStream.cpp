/*
 * Runs each session on a worker thread and brings its states, pictures and ending to the owner's
 * thread as queued calls. Pictures pass through one mutex-guarded slot: the worker fills it and
 * posts a take, which empties it on the owner's thread. Each queued call carries the run it came
 * from and does nothing once that run is no longer current, so close() and open() need not wait
 * for the old worker.
 */
#include "rtsp/RtspStream.h"

#include <QMutex>
#include <QThread>
#include <chrono>
#include <utility>

namespace rtsp {

namespace {
qint64 nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

struct Stream::Run : Sink {
  explicit Run(const Source& source) : session(source, this) {}

  void stateChanged(State state) override {
    QMetaObject::invokeMethod(
        owner, [o = owner, self = self.lock(), state] { o->changed(self, state); },
        Qt::QueuedConnection);
  }
  void frame(QImage image, QByteArray sample, QSize fullSize) override {
    bool post = false;
    {
      QMutexLocker lock(&mutex);
      // Counts one loss either way: the waiting picture if this one replaces it, or this one if
      // the waiting sample keeps its place.
      if (waiting && !latest.isNull()) ++replaced;
      // The history's one picture of its period is not lost to a newer one.
      if (waiting && !latestSample.isEmpty() && sample.isEmpty()) return;
      latest = std::move(image);
      latestSample = std::move(sample);
      latestFullSize = fullSize;
      latestAtNs = nowNs();
      // A take is posted only when none is pending, so a slow owner thread never has a pile of
      // them queued.
      post = !waiting;
      waiting = true;
    }
    if (post)
      QMetaObject::invokeMethod(
          owner, [o = owner, self = self.lock()] { o->take(self); }, Qt::QueuedConnection);
  }

  QImage unshown() override {
    QMutexLocker lock(&mutex);
    // Still counted as waiting: the take it was posted for finds nothing.
    if (!waiting || !latestSample.isEmpty()) return {};
    ++replaced;
    return std::exchange(latest, QImage());
  }

  Session session;
  Stream* owner = nullptr;
  // Weak, because a strong pointer to itself would keep the run alive for ever.
  std::weak_ptr<Run> self;
  QMutex mutex;
  QImage latest;
  QByteArray latestSample;
  QSize latestFullSize;
  qint64 latestAtNs = 0;
  bool waiting = false;
  qint64 replaced = 0;
};

Stream::Stream(QObject* parent) : QObject(parent) {
  qRegisterMetaType<rtsp::State>();
  qRegisterMetaType<rtsp::Ending>();
}

Stream::~Stream() {
  close();
  // Workers of earlier runs may still be going, and they post to this object through owner, so
  // each is joined before the members go.
  for (const QPointer<QThread>& worker : m_workers) {
    if (!worker) continue;
    worker->wait();
    // The deleteLater() posted on finishing needs an event loop that may not turn again; deleting
    // here also drops that pending event.
    delete worker.data();
  }
}

void Stream::open(const Source& source) {
  close();
  m_ending = {};
  m_shown = 0;
  m_dropped = 0;
  m_shownAt.clear();
  auto run = std::make_shared<Run>(source);
  run->owner = this;
  run->self = run;
  m_run = run;
  // The worker holds the run until its session has ended.
  QThread* worker = QThread::create([run] {
    const Ending ending = run->session.run();
    // Posted after all that the session itself queued, so finished() runs behind its last state
    // and picture.
    QMetaObject::invokeMethod(
        run->owner, [o = run->owner, run, ending] { o->finished(run, ending); },
        Qt::QueuedConnection);
  });
  worker->setObjectName(QStringLiteral("rtsp"));
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  m_workers.removeAll(nullptr);
  m_workers.append(worker);
  m_state = State::Connecting;
  worker->start();
  Q_EMIT stateChanged(m_state);
}

void Stream::close() {
  if (!m_run) return;
  m_run->session.abort();
  // From here the calls still queued for this run fail the comparison with m_run.
  m_run.reset();
  if (m_state != State::Ended && m_state != State::Idle) {
    m_state = State::Idle;
    Q_EMIT stateChanged(m_state);
  }
  m_state = State::Idle;
}

void Stream::setFit(const QSize& fit) {
  if (m_run) m_run->session.setFit(fit);
}

void Stream::setKeyFramesOnly(bool on) {
  if (m_run) m_run->session.setKeyFramesOnly(on);
}

double Stream::fps() const {
  if (m_shownAt.size() < 2) return 0;
  const qint64 span = m_shownAt.last() - m_shownAt.first();
  // n pictures span n - 1 intervals: 51 times over 2 s give 50 / 2 = 25.
  return span > 0 ? double(m_shownAt.size() - 1) * 1e9 / double(span) : 0;
}

qint64 Stream::framesDecoded() const { return m_run ? m_run->session.framesDecoded() : 0; }

void Stream::take(const std::shared_ptr<Run>& run) {
  if (run != m_run) return;
  QImage image;
  QByteArray sample;
  QSize fullSize;
  {
    QMutexLocker lock(&run->mutex);
    image = std::move(run->latest);
    run->latest = QImage();
    sample = std::move(run->latestSample);
    run->latestSample.clear();
    fullSize = run->latestFullSize;
    run->waiting = false;
    m_dropped = run->replaced;
    // Null when the worker took the picture back for a newer one, still on its way.
    if (image.isNull()) return;
    m_latencyMs = double(nowNs() - run->latestAtNs) / 1e6;
  }
  ++m_shown;
  const qint64 now = nowNs();
  // Two times are kept however old they are, so a picture every 5 s still yields 0.2 fps.
  m_shownAt.append(now);
  while (m_shownAt.size() > 2 && now - m_shownAt.first() > kFpsWindowNs) m_shownAt.removeFirst();
  Q_EMIT frame(image, sample, fullSize);
}

void Stream::changed(const std::shared_ptr<Run>& run, State state) {
  // Ended comes with finished(), once the session's result is known.
  if (run != m_run || state == State::Ended || state == m_state) return;
  m_state = state;
  Q_EMIT stateChanged(state);
}

void Stream::finished(const std::shared_ptr<Run>& run, const Ending& ending) {
  if (run != m_run) return;
  // Has to come before the reset, since take() ignores a run that is not m_run.
  take(run);  // the last picture before the end
  m_run.reset();
  m_ending = ending;
  m_state = State::Ended;
  Q_EMIT stateChanged(m_state);
  Q_EMIT ended(m_ending);
}

}  // namespace rtsp
