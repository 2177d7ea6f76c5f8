#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QList>
#include <QTimer>
#include <QWidget>

#include "record/PictureLoader.h"
#include "record/RecordStore.h"

class ExportPanel;
class QComboBox;
class QLabel;
class QPushButton;
class TimelineStrip;

// "Recordings": pick a cam and a day, scrub the day's pictures on a timeline
// strip, play them at 1x to 1000x real time, and export a time range.
class RecordingsWindow : public QWidget {
  Q_OBJECT

 public:
  explicit RecordingsWindow(QString root, QWidget* parent = nullptr);

  // Shows that day of the cam folder (a folder under root or elsewhere).
  void openDay(const QString& camFolder, QDate day);
  // Re-reads the cams under root.
  void reload();

  int pictureCount() const { return int(m_day.size()); }
  QString currentPath() const;

 Q_SIGNALS:
  // The picture of currentPath() is on screen.
  void pictureShown(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void camChosen(int index);
  void dayChosen(int index);
  void showCurrent(int index);
  void onLoaded(const QString& path, const QImage& image);
  void togglePlay();
  void playTick();
  // Marks the alerts alerts.log holds for the day shown; on a change of the
  // program folder only when the log itself changed.
  void showMarks();
  void programFolderChanged();

  QString m_root;
  QString m_camFolder;
  recordstore::DayIndex m_day;
  QComboBox* m_cams;
  QComboBox* m_days;
  QLabel* m_view;
  QLabel* m_time;
  TimelineStrip* m_strip;
  QComboBox* m_speed;
  QPushButton* m_play;
  ExportPanel* m_export;
  QLabel* m_status;
  PictureLoader m_loader;
  QTimer m_playTimer;
  QElapsedTimer m_playClock;
  qint64 m_playStartMs = 0;  // time of day where playing began
  // Alerts logged while the window is open are marked at once.
  QFileSystemWatcher m_programFolder;
  QDateTime m_logStamp;
};
