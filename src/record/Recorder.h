#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <optional>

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
  ~Recorder() override;

  // On: files are written (and synced) on a worker thread, so the caller's
  // thread only hands the bytes over; kept(), the state and pictureKept
  // follow once each write is done. Off (the default): picture() writes.
  void setBackground(bool on) { m_background = on; }
  // Waits for the writes handed over and takes in their outcome.
  void waitForWrites();

  QString camFolder() const { return m_camFolder; }
  QString camKey() const { return m_camKey; }

  // At most one picture every period; zero keeps every new picture.
  void setPeriod(std::chrono::milliseconds period) { m_period = period; }
  std::chrono::milliseconds period() const { return m_period; }

  // A fetch ended with these bytes at time when. False when a new picture
  // came too soon after the last one kept and was held back: the next fetch
  // must ask for it in full again (not with If-Modified-Since), so that it
  // is kept once its period has passed.
  bool picture(const QByteArray& bytes, const QDateTime& when);
  // A fetch ended with a 304: nothing new.
  void notNew();

  State state() const { return m_state; }
  // The reason of the last failure ("No space left on device"); empty while recording.
  QString failure() const { return m_failure; }
  int kept() const { return m_kept; }
  int skipped() const { return m_skipped; }

  // The CPU time recording has cost so far, for the benchmark: on the
  // caller's thread (picture(), notNew() and taking in each write's outcome)
  // and on the writer's.
  struct CpuTime {
    std::chrono::nanoseconds caller{0};
    std::chrono::nanoseconds writer{0};
  };
  CpuTime cpuTime() const {
    return {std::chrono::nanoseconds(m_callerCpu), std::chrono::nanoseconds(m_writerCpu.load())};
  }

  // "Recording paused: disk full" and the like; empty while recording.
  static QString stateText(State state, const QString& folder = QString());

 Q_SIGNALS:
  void stateChanged(Recorder::State state);
  void pictureKept(const QString& path);

 private:
  void setState(State state, const QString& failure);
  struct Write {
    QByteArray bytes;
    QDateTime when;
  };
  struct Written {
    QString path;
    QDate day;
    qint64 bytes = 0;
    int code = 0;  // errno of a failure
    QString error;
  };
  // Runs on the writer's thread (or the caller's): it touches only the file
  // system, m_cleanedDay and m_madeFolder, which nothing else uses.
  Written write(const Write& job);
  void finish(const Written& done);
  // The path for when, one millisecond on while that name is taken.
  static QString freePath(const QString& camFolder, QDateTime when);

  QString m_camFolder;
  QString m_camKey;
  RecordBudget* m_budget;
  std::chrono::milliseconds m_period{0};
  State m_state = State::Recording;
  QString m_failure;
  QByteArray m_last;
  std::optional<qint64> m_lastTime;  // of the last picture kept, ms since the epoch
  QDate m_cleanedDay;                // the writer's own
  QString m_madeFolder;              // the writer's own: the day folder known to be there
  int m_kept = 0;
  int m_skipped = 0;
  bool m_background = false;
  qint64 m_callerCpu = 0;              // nanoseconds
  std::atomic<qint64> m_writerCpu{0};  // nanoseconds
  // Last, so that it is gone, its writes done, before what they report to.
  QThreadPool m_writer;
};
