/*
 * Keeps recordings within limits by deleting the oldest first, guided by a tally of bytes per cam
 * and day. scan() fills the tally from disk, added() raises it after a write, and the removals
 * lower it again. enforce() applies each cam's own limits before the common total, so the total
 * acts only on what those leave.
 */
#include "record/RecordBudget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "common/AtomicSave.h"
#include "record/RecordStore.h"

RecordBudget::RecordBudget(QString root) : m_root(std::move(root)) {}

void RecordBudget::setLimits(const QString& camKey, Limits limits) { m_limits[camKey] = limits; }

RecordBudget::Limits RecordBudget::limits(const QString& camKey) const {
  return m_limits.value(camKey, m_defaults);
}

void RecordBudget::scan() {
  m_cams.clear();
  for (const QString& folder : recordstore::camFolders(m_root)) {
    // The folder's name is the cam's key, the same one camFolder() turns back into a path.
    Days& days = m_cams[QFileInfo(folder).fileName()];
    for (QDate day : recordstore::days(folder)) {
      qint64 bytes = 0;
      for (const auto& picture : recordstore::pictures(recordstore::dayFolder(folder, day)))
        bytes += picture.bytes;
      days[day].bytes = bytes;
    }
  }
}

void RecordBudget::added(const QString& camKey, QDate day, qint64 bytes) {
  m_cams[camKey][day].bytes += bytes;
}

qint64 RecordBudget::sum(const Days& days) {
  qint64 out = 0;
  for (const Day& d : days) out += d.bytes;
  return out;
}

qint64 RecordBudget::used() const {
  qint64 out = 0;
  for (const Days& days : m_cams) out += sum(days);
  return out;
}

qint64 RecordBudget::used(const QString& camKey) const { return sum(m_cams.value(camKey)); }

void RecordBudget::removeDay(const QString& camKey, QDate day, QStringList* removed) {
  const QString folder = recordstore::dayFolder(camFolder(camKey), day);
  // Only our own pictures and temporaries; anything else the user put there stays.
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
    if (recordstore::parsePictureName(info.fileName()).isValid() ||
        atomicsave::isTemporaryName(info.fileName()))
      QFile::remove(info.filePath());
  }
  // rmdir only removes an empty folder, so one that still holds other files stays.
  QDir().rmdir(folder);
  removed->append(folder);
  // The day leaves the tally even if a file could not be deleted; the loops that call this rely on
  // it to come to an end.
  m_cams[camKey].remove(day);
}

void RecordBudget::trimDay(const QString& camKey, QDate day, qint64 over, QStringList* removed) {
  // The tally knows only the day's total, so the single sizes are read from disk.
  const QList<recordstore::Picture> pictures =
      recordstore::pictures(recordstore::dayFolder(camFolder(camKey), day));
  Day& tally = m_cams[camKey][day];
  // Stops before the last picture, the newest. With five pictures of 100 bytes and 250 over, three
  // go.
  for (qsizetype i = 0; i + 1 < pictures.size() && over > 0; ++i) {
    // A picture that can't be deleted stays in the tally and the next one is tried.
    if (!QFile::remove(pictures[i].path)) continue;
    removed->append(pictures[i].path);
    tally.bytes -= pictures[i].bytes;
    over -= pictures[i].bytes;
  }
}

QStringList RecordBudget::enforce(QDate today) {
  QStringList removed;
  const QStringList keys = m_cams.keys();
  for (const QString& key : keys) enforceCam(key, today, &removed);
  if (m_totalMax <= 0) return removed;
  while (used() > m_totalMax) {
    // The oldest day of any cam that still has more than one.
    QString oldestKey;
    const QDate oldest = oldestSpareDay(&oldestKey);
    if (oldest.isValid()) {
      removeDay(oldestKey, oldest, &removed);
      continue;
    }
    // Each cam is down to one day: thin out the largest.
    const QString largest = largestCam();
    if (largest.isEmpty()) break;
    const qint64 before = used();
    // No cam has a second day at this point, so the first key is the only one.
    trimDay(largest, m_cams[largest].firstKey(), before - m_totalMax, &removed);
    // Without this the loop would spin for ever once only the newest pictures are left or
    // deletions fail.
    if (used() == before) break;  // nothing more can go
  }
  return removed;
}

void RecordBudget::enforceCam(const QString& key, QDate today, QStringList* removed) {
  const Limits lim = limits(key);
  if (lim.maxDays > 0) {
    // Today counts as one of the days: with 30 days on 30 June the first day kept is 1 June.
    const QDate first = today.addDays(-(lim.maxDays - 1));
    while (!m_cams[key].isEmpty() && m_cams[key].firstKey() < first)
      removeDay(key, m_cams[key].firstKey(), removed);
  }
  if (lim.maxBytes > 0) {
    // With a limit of 1000 and days of 600, 500 and 300 bytes, the 600 goes and 800 remain. The
    // last day is left for trimDay().
    while (m_cams[key].size() > 1 && sum(m_cams[key]) > lim.maxBytes)
      removeDay(key, m_cams[key].firstKey(), removed);
    if (m_cams[key].size() == 1 && sum(m_cams[key]) > lim.maxBytes)
      trimDay(key, m_cams[key].firstKey(), sum(m_cams[key]) - lim.maxBytes, removed);
  }
}

QDate RecordBudget::oldestSpareDay(QString* camKey) const {
  QDate oldest;
  for (auto it = m_cams.cbegin(); it != m_cams.cend(); ++it) {
    if (it->size() < 2) continue;
    // A hash has no fixed order; on equal dates the smaller key wins, so the choice is the same on
    // every run.
    if (!oldest.isValid() || it->firstKey() < oldest ||
        (it->firstKey() == oldest && it.key() < *camKey)) {
      oldest = it->firstKey();
      *camKey = it.key();
    }
  }
  return oldest;
}

QString RecordBudget::largestCam() const {
  QString largest;
  for (auto it = m_cams.cbegin(); it != m_cams.cend(); ++it)
    if (!it->isEmpty() && (largest.isEmpty() || sum(*it) > sum(m_cams.value(largest))))
      largest = it.key();
  return largest;
}
