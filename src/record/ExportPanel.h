#pragma once

#include <QDate>
#include <QWidget>

#include "record/ExportJob.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimeEdit;

// The export part of the Recordings window: the time range of the day shown,
// frame rate, speed-up and time stamp; Export asks for the file (its
// extension picks MP4, WebM or GIF), then shows progress, time left and Cancel.
// It also exports pictures held in memory (the history, a movie file).
class ExportPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ExportPanel(QWidget* parent = nullptr);

  // The cam folder and day the range applies to.
  void setDay(const QString& camFolder, QDate day);
  // Pictures held in memory instead of a day; source names them in messages.
  // Without a time on every picture no speed-up or time stamp is offered.
  void setPictures(const QList<timelapse::Picture>& pictures, const QString& source);
  bool isRunning() const { return m_job.isRunning(); }

 Q_SIGNALS:
  // One line for the status line: "Exported 120 frames to ...", or why not.
  void done(const QString& text);

 private:
  void startExport();
  void onProgress(int done, int total, int secondsLeft);
  void onFinished(const timelapse::Result& result);
  QString source() const { return m_camFolder.isEmpty() ? m_source : m_camFolder; }

  QString m_camFolder;
  QDate m_day;
  QList<timelapse::Picture> m_pictures;
  QString m_source;  // what m_pictures are, for messages
  QString m_out;
  ExportJob m_job;
  QWidget* m_range;  // From ... to ...
  QTimeEdit* m_from;
  QTimeEdit* m_to;
  QSpinBox* m_fps;
  QSpinBox* m_speedUp;
  QCheckBox* m_stamp;
  QPushButton* m_export;
  QPushButton* m_cancel;
  QProgressBar* m_bar;
  QLabel* m_left;
};
