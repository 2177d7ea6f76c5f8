#include "record/Recorder.h"

#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/AtomicSave.h"
#include "record/RecordBudget.h"
#include "record/RecordStore.h"

namespace {

std::chrono::nanoseconds threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Adds the calling thread's CPU time from here to the end of the scope to a tally.
template <typename Tally>
class CpuMeter {
 public:
  explicit CpuMeter(Tally& tally) : m_tally(tally), m_start(threadCpu()) {}
  ~CpuMeter() { m_tally += (threadCpu() - m_start).count(); }
  CpuMeter(const CpuMeter&) = delete;
  CpuMeter& operator=(const CpuMeter&) = delete;

 private:
  Tally& m_tally;
  std::chrono::nanoseconds m_start;
};

bool isDiskFull(int code) { return code == ENOSPC || code == EDQUOT; }

// QDir::mkpath gives no reason; errno of the last mkdir tells full from forbidden.
int makeFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return 0;
  errno = 0;
  if (QDir().mkpath(folder)) return 0;
  return errno ? errno : EACCES;
}

}  // namespace

Recorder::Recorder(QString camFolder, RecordBudget* budget, QObject* parent)
    : QObject(parent),
      m_camFolder(std::move(camFolder)),
      m_camKey(QFileInfo(m_camFolder).fileName()),
      m_budget(budget) {
  // One writer keeps the pictures in order.
  m_writer.setMaxThreadCount(1);
}

Recorder::~Recorder() { m_writer.waitForDone(); }

QString Recorder::stateText(State state, const QString& folder) {
  switch (state) {
    case State::Recording:
      return {};
    case State::PausedDiskFull:
      return QStringLiteral("Recording paused: disk full");
    case State::PausedUnwritable:
      return QStringLiteral("Recording paused: cannot write to %1")
          .arg(QDir::toNativeSeparators(folder));
  }
  return {};
}

void Recorder::notNew() {
  const CpuMeter meter(m_callerCpu);
  ++m_skipped;
}

QString Recorder::freePath(const QString& camFolder, QDateTime when) {
  QString path = recordstore::picturePath(camFolder, when);
  for (int i = 0; i < 1000 && QFileInfo::exists(path); ++i) {
    when = when.addMSecs(1);
    path = recordstore::picturePath(camFolder, when);
  }
  return path;
}

bool Recorder::picture(const QByteArray& bytes, const QDateTime& when) {
  const CpuMeter meter(m_callerCpu);
  if (bytes.isEmpty() || bytes == m_last) {
    ++m_skipped;
    return true;
  }
  // A fetch every period arrives a little early or late; a twentieth of the
  // period (at most half a second) of slack keeps one picture per period.
  const qint64 slack = std::min<qint64>(m_period.count() / 20, 500);
  // The local time is converted once; the rest compares plain numbers.
  const qint64 at = when.toMSecsSinceEpoch();
  if (m_period.count() > 0 && m_lastTime && at >= *m_lastTime &&
      at - *m_lastTime < m_period.count() - slack) {
    ++m_skipped;
    return false;
  }
  const Write job{bytes, when};
  m_last = bytes;
  m_lastTime = at;
  if (!m_background) {
    finish(write(job));
    return true;
  }
  // The recorder waits for its writer when it goes, so the job may use it;
  // the outcome is queued to the recorder's thread.
  m_writer.start([this, job] {
    const CpuMeter writing(m_writerCpu);
    const Written done = write(job);
    QMetaObject::invokeMethod(
        this,
        [this, done] {
          const CpuMeter meter(m_callerCpu);
          finish(done);
        },
        Qt::QueuedConnection);
  });
  return true;
}

Recorder::Written Recorder::write(const Write& job) {
  Written out;
  const QDateTime local = job.when.toLocalTime();
  out.bytes = job.bytes.size();
  out.day = local.date();
  const QString folder = recordstore::dayFolder(m_camFolder, out.day);
  // The day's folder is looked for once, not for every picture.
  if (folder != m_madeFolder) {
    if (const int code = makeFolder(folder)) {
      out.code = code;
      out.error = qt_error_string(code);
      return out;
    }
    m_madeFolder = folder;
  }
  // Temporaries left by a save that was cut off (kill -9, power loss) go once a day.
  if (m_cleanedDay != out.day) {
    atomicsave::removeLeftOvers(folder);
    m_cleanedDay = out.day;
  }
  out.path = freePath(m_camFolder, local);
  atomicsave::Result saved = atomicsave::save(out.path, job.bytes);
  if (!saved && saved.code == ENOENT && makeFolder(folder) == 0) {
    // The folder went away (removed by hand) since it was made.
    saved = atomicsave::save(out.path, job.bytes);
  }
  if (!saved) {
    out.code = saved.code ? saved.code : EIO;
    out.error = saved.error;
    m_madeFolder.clear();
  }
  return out;
}

void Recorder::finish(const Written& done) {
  if (done.code) {
    // The same picture is tried again with the next fetch.
    m_last.clear();
    m_lastTime.reset();
    setState(isDiskFull(done.code) ? State::PausedDiskFull : State::PausedUnwritable, done.error);
    return;
  }
  ++m_kept;
  setState(State::Recording, QString());
  if (m_budget) {
    m_budget->added(camKey(), done.day, done.bytes);
    m_budget->enforce(done.day);
  }
  Q_EMIT pictureKept(done.path);
}

void Recorder::waitForWrites() {
  m_writer.waitForDone();
  QCoreApplication::sendPostedEvents(this);
}

void Recorder::setState(State state, const QString& failure) {
  m_failure = failure;
  if (state == m_state) return;
  m_state = state;
  Q_EMIT stateChanged(state);
}
