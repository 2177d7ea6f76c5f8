#pragma once

#include <QDate>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

// How much of its recordings a cam keeps, and how much all cams keep
// together. The tally of bytes per day is kept in memory (read once from disk
// by scan()), so checking after every write costs no folder listing.
class RecordBudget {
 public:
  struct Limits {
    int maxDays = 30;     // calendar days kept, today included; 0: no limit
    qint64 maxBytes = 0;  // 0: no limit of its own
  };
  static constexpr qint64 kDefaultTotalBytes = 5'000'000'000;  // 5 GB in all

  explicit RecordBudget(QString root);

  QString root() const { return m_root; }
  void setLimits(const QString& camKey, Limits limits);
  Limits limits(const QString& camKey) const;
  void setDefaultLimits(Limits limits) { m_defaults = limits; }
  void setTotalBytes(qint64 bytes) { m_totalMax = bytes; }
  qint64 totalBytes() const { return m_totalMax; }

  // Reads the sizes of every cam's days from disk.
  void scan();
  // A picture of bytes was written to camKey's folder for day.
  void added(const QString& camKey, QDate day, qint64 bytes);

  qint64 used() const;
  qint64 used(const QString& camKey) const;

  // Removes what is over the limits, oldest day first: days older than a cam's
  // day limit, then the oldest days of a cam over its byte limit, then the
  // oldest days of all cams while the total is over. The newest day of a cam
  // is never removed whole: its oldest pictures go instead, the newest stays.
  // Returns the day folders and files removed.
  QStringList enforce(QDate today);

 private:
  struct Day {
    qint64 bytes = 0;
  };
  using Days = QMap<QDate, Day>;  // oldest first

  QString camFolder(const QString& camKey) const { return m_root + u'/' + camKey; }
  // The cam's own limits of days and bytes.
  void enforceCam(const QString& camKey, QDate today, QStringList* removed);
  // The oldest day of a cam with more than one, and that cam; invalid when none.
  QDate oldestSpareDay(QString* camKey) const;
  QString largestCam() const;
  void removeDay(const QString& camKey, QDate day, QStringList* removed);
  // Removes the oldest pictures of the cam's newest day until `over` bytes are gone.
  void trimDay(const QString& camKey, QDate day, qint64 over, QStringList* removed);
  static qint64 sum(const Days& days);

  QString m_root;
  QHash<QString, Days> m_cams;
  QHash<QString, Limits> m_limits;
  Limits m_defaults;
  qint64 m_totalMax = kDefaultTotalBytes;
};
