#include "record/Recorder.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/AtomicSave.h"
#include "record/RecordBudget.h"
#include "record/RecordStore.h"

namespace {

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
    : QObject(parent), m_camFolder(std::move(camFolder)), m_budget(budget) {}

QString Recorder::camKey() const { return QFileInfo(m_camFolder).fileName(); }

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

void Recorder::notNew() { ++m_skipped; }

QString Recorder::freePath(QDateTime when) const {
  QString path = recordstore::picturePath(m_camFolder, when);
  for (int i = 0; i < 1000 && QFileInfo::exists(path); ++i) {
    when = when.addMSecs(1);
    path = recordstore::picturePath(m_camFolder, when);
  }
  return path;
}

void Recorder::picture(const QByteArray& bytes, const QDateTime& when) {
  if (bytes.isEmpty() || bytes == m_last) {
    ++m_skipped;
    return;
  }
  // A fetch every period arrives a little early or late; a twentieth of the
  // period (at most half a second) of slack keeps one picture per period.
  const qint64 slack = std::min<qint64>(m_period.count() / 20, 500);
  if (m_period.count() > 0 && m_lastTime.isValid() && when >= m_lastTime &&
      m_lastTime.msecsTo(when) < m_period.count() - slack) {
    ++m_skipped;
    return;
  }
  const QDateTime local = when.toLocalTime();
  const QString folder = recordstore::dayFolder(m_camFolder, local.date());
  if (const int code = makeFolder(folder)) {
    setState(isDiskFull(code) ? State::PausedDiskFull : State::PausedUnwritable,
             qt_error_string(code));
    return;
  }
  // Temporaries left by a save that was cut off (kill -9, power loss) go once a day.
  if (m_cleanedDay != local.date()) {
    atomicsave::removeLeftOvers(folder);
    m_cleanedDay = local.date();
  }
  const QString path = freePath(local);
  const atomicsave::Result saved = atomicsave::save(path, bytes);
  if (!saved) {
    setState(isDiskFull(saved.code) ? State::PausedDiskFull : State::PausedUnwritable, saved.error);
    return;
  }
  m_last = bytes;
  m_lastTime = when;
  ++m_kept;
  setState(State::Recording, QString());
  if (m_budget) {
    m_budget->added(camKey(), local.date(), bytes.size());
    m_budget->enforce(local.date());
  }
  Q_EMIT pictureKept(path);
}

void Recorder::setState(State state, const QString& failure) {
  m_failure = failure;
  if (state == m_state) return;
  m_state = state;
  Q_EMIT stateChanged(state);
}
