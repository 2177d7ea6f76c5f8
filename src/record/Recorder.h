#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>

class RecordBudget;

// Keeps one cam's new pictures, as the bytes that were fetched, in the cam's
// recording folder. It is told of each fetch: picture() with the bytes, or
// notNew() when the server said 304. A picture equal to the last one kept,
// or one that comes sooner than the period after the last one kept, is not
// kept. A full disk or a folder that cannot be written pauses recording; the
// next picture tries again, so recording resumes by itself once there is room.
class Recorder : public QObject {
  Q_OBJECT

 public:
  enum class State {
    Recording,
    PausedDiskFull,    // the file system has no room
    PausedUnwritable,  // the folder cannot be created or written
  };
  Q_ENUM(State)

  // camFolder: <root>/<cam key>. budget may be null (no retention); it is not owned.
  Recorder(QString camFolder, RecordBudget* budget, QObject* parent = nullptr);

  QString camFolder() const { return m_camFolder; }
  QString camKey() const;

  // At most one picture every period; zero keeps every new picture.
  void setPeriod(std::chrono::milliseconds period) { m_period = period; }
  std::chrono::milliseconds period() const { return m_period; }

  // A fetch ended with these bytes at time when.
  void picture(const QByteArray& bytes, const QDateTime& when);
  // A fetch ended with a 304: nothing new.
  void notNew();

  State state() const { return m_state; }
  // The reason of the last failure ("No space left on device"); empty while recording.
  QString failure() const { return m_failure; }
  int kept() const { return m_kept; }
  int skipped() const { return m_skipped; }

  // "Recording paused: disk full" and the like; empty while recording.
  static QString stateText(State state, const QString& folder = QString());

 Q_SIGNALS:
  void stateChanged(Recorder::State state);
  void pictureKept(const QString& path);

 private:
  void setState(State state, const QString& failure);
  // The path for when, one millisecond on while that name is taken.
  QString freePath(QDateTime when) const;

  QString m_camFolder;
  RecordBudget* m_budget;
  std::chrono::milliseconds m_period{0};
  State m_state = State::Recording;
  QString m_failure;
  QByteArray m_last;
  QDateTime m_lastTime;
  QDate m_cleanedDay;
  int m_kept = 0;
  int m_skipped = 0;
};
