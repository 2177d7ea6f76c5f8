#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

// Where recordings live: <root>/<cam key>/<yyyy-mm-dd>/<HHMMSS-mmm>.jpg, in
// local time. Only names of exactly these forms count as ours; anything else
// in the folders is left alone and not listed.
namespace recordstore {

// "recordings" in the program directory.
QString defaultRoot();

QString dayName(QDate day);                   // "2026-12-19"
QString pictureName(QTime time);              // "093005-250.jpg"
QDate parseDayName(const QString& name);      // invalid unless of dayName's form
QTime parsePictureName(const QString& name);  // invalid unless of pictureName's form

// The folder and file a picture taken at `when` goes to.
QString dayFolder(const QString& camFolder, QDate day);
QString picturePath(const QString& camFolder, const QDateTime& when);

struct Picture {
  QDateTime time;
  QString path;
  qint64 bytes = 0;
};

// The day folders of a cam, oldest first.
QList<QDate> days(const QString& camFolder);

// The pictures of a day folder in time order. Zero-byte files and files of
// other names are left out and counted in skipped when given.
QList<Picture> pictures(const QString& dayFolder, int* skipped = nullptr);

// A day's pictures as the Recordings window holds them: times only, the
// file names follow from them. Read without Qt's file objects, so a day of
// 86,400 pictures is listed in a few tens of milliseconds.
struct DayIndex {
  QString folder;
  QDate day;
  QList<int> msOfDay;  // ascending
  int skipped = 0;     // zero-byte files and files of other names

  qsizetype size() const { return msOfDay.size(); }
  QString path(qsizetype i) const;
  QDateTime time(qsizetype i) const;
};
DayIndex dayIndex(const QString& camFolder, QDate day);

// The cam folders under root (every folder holding at least one day folder).
QStringList camFolders(const QString& root);

}  // namespace recordstore
