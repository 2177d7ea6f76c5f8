/*
 * Maps dates and times to the folder and file names of recordings and back, and lists what is on
 * disk. A cam's folder holds one folder for each day, and that holds pictures named by time of
 * day. The parsers accept only the exact form the name functions produce, so foreign files are
 * left out of the lists. pictures() returns full entries with sizes, while dayIndex() keeps just
 * the milliseconds of each picture.
 */
#include "record/RecordStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "common/AtomicSave.h"
#include "common/ProgramDir.h"

namespace recordstore {

namespace {

// Only ASCII digits pass; QChar::isDigit() would also take those of other scripts. Empty text
// passes too, so callers check the length first.
bool allDigits(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

QString defaultRoot() { return programdir::file(QStringLiteral("recordings")); }

QString dayName(QDate day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QString pictureName(QTime time) {
  return time.toString(QStringLiteral("HHmmss-zzz")) + QStringLiteral(".jpg");
}

QDate parseDayName(const QString& name) {
  if (name.size() != 10 || name[4] != u'-' || name[7] != u'-') return {};
  if (!allDigits(QStringView(name).mid(0, 4)) || !allDigits(QStringView(name).mid(5, 2)) ||
      !allDigits(QStringView(name).mid(8, 2)))
    return {};
  // The form alone isn't enough: 2024-02-30 gets this far and comes back as an invalid date.
  return QDate::fromString(name, QStringLiteral("yyyy-MM-dd"));
}

QTime parsePictureName(const QString& name) {
  // "HHMMSS-mmm.jpg"
  if (name.size() != 14 || name[6] != u'-' || !name.endsWith(QStringLiteral(".jpg"))) return {};
  const QStringView v(name);
  if (!allDigits(v.mid(0, 6)) || !allDigits(v.mid(7, 3))) return {};
  // Numbers out of range, such as hour 25, give an invalid QTime, which callers test for.
  return QTime(v.mid(0, 2).toInt(), v.mid(2, 2).toInt(), v.mid(4, 2).toInt(), v.mid(7, 3).toInt());
}

QString dayFolder(const QString& camFolder, QDate day) { return camFolder + u'/' + dayName(day); }

QString picturePath(const QString& camFolder, const QDateTime& when) {
  return dayFolder(camFolder, when.date()) + u'/' + pictureName(when.time());
}

QList<QDate> days(const QString& camFolder) {
  QList<QDate> out;
  for (const QString& name : QDir(camFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QDate day = parseDayName(name);
    if (day.isValid()) out << day;
  }
  std::sort(out.begin(), out.end());
  return out;
}

QList<Picture> pictures(const QString& dayFolder, int* skipped) {
  QList<Picture> out;
  const QDate day = parseDayName(QFileInfo(dayFolder).fileName());
  int other = 0;
  const QFileInfoList entries = QDir(dayFolder).entryInfoList(QDir::Files, QDir::Name);
  out.reserve(entries.size());
  for (const QFileInfo& info : entries) {
    const QTime time = parsePictureName(info.fileName());
    // Empty files hold no picture and are counted with the foreign ones.
    if (!time.isValid() || info.size() == 0) {
      ++other;
      continue;
    }
    // A folder that isn't named as a day still works: its pictures get a fixed date, which keeps
    // their order.
    out.append(
        {QDateTime(day.isValid() ? day : QDate(1970, 1, 1), time), info.filePath(), info.size()});
  }
  // Names sort as times, so the list is already in time order.
  if (skipped) *skipped = other;
  return out;
}

QString DayIndex::path(qsizetype i) const {
  // Rebuilds the name from the milliseconds, the reverse of msOfName(), so no names need to be
  // stored.
  return folder + u'/' + pictureName(QTime::fromMSecsSinceStartOfDay(msOfDay.value(i)));
}

QDateTime DayIndex::time(qsizetype i) const {
  return QDateTime(day, QTime::fromMSecsSinceStartOfDay(msOfDay.value(i)));
}

namespace {

// "HHMMSS-mmm.jpg" as milliseconds since midnight; -1 for any other name.
int msOfName(const char* name) {
  // The length is checked first, so the fixed positions below are inside the string.
  // "153045-120.jpg" gives ((15 * 60 + 30) * 60 + 45) * 1000 + 120 = 55845120.
  if (std::strlen(name) != 14 || name[6] != '-' || std::strcmp(name + 10, ".jpg") != 0) return -1;
  int digits[9];
  for (int i = 0, j = 0; i < 10; ++i) {
    if (i == 6) continue;
    if (name[i] < '0' || name[i] > '9') return -1;
    digits[j++] = name[i] - '0';
  }
  const int h = digits[0] * 10 + digits[1], m = digits[2] * 10 + digits[3],
            s = digits[4] * 10 + digits[5], ms = digits[6] * 100 + digits[7] * 10 + digits[8];
  // Three digits can't exceed 999, so the milliseconds need no check.
  if (h > 23 || m > 59 || s > 59) return -1;
  return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

}  // namespace

DayIndex dayIndex(const QString& camFolder, QDate day) {
  DayIndex out;
  out.folder = dayFolder(camFolder, day);
  out.day = day;
  DIR* dir = ::opendir(QFile::encodeName(out.folder).constData());
  // A day without a folder gives an empty index with folder and day still set.
  if (!dir) return out;
  const int fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int ms = msOfName(entry->d_name);
    struct stat st {};
    // The size is looked up relative to the open directory, which saves building a path for each
    // file. Directories and empty files are turned away even if their names fit.
    if (ms < 0 || ::fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size == 0) {
      // A temporary is a save in progress, not a damaged picture, so it isn't counted.
      if (!atomicsave::isTemporaryName(QFile::decodeName(entry->d_name))) ++out.skipped;
      continue;
    }
    out.msOfDay.append(ms);
  }
  ::closedir(dir);
  // readdir returns names in no particular order.
  std::sort(out.msOfDay.begin(), out.msOfDay.end());
  return out;
}

// A folder counts as a cam's as soon as it contains one folder named as a day, even an empty one.
QStringList camFolders(const QString& root) {
  QStringList out;
  const QFileInfoList entries =
      QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& info : entries)
    if (!days(info.filePath()).isEmpty()) out << info.filePath();
  return out;
}

}  // namespace recordstore
