#pragma once

#include <QDialog>

#include "record/Timelapse.h"

class ExportPanel;
class QLabel;

// Exports pictures held in memory (the viewer's history, a movie file's
// frames) as the Recordings window exports a day: the same formats, options,
// progress and Cancel. Closing it cancels a running export, which leaves no file.
class ExportWindow : public QDialog {
  Q_OBJECT

 public:
  // source names the pictures in the caption and in messages.
  ExportWindow(const QList<timelapse::Picture>& pictures, const QString& source,
               QWidget* parent = nullptr);

  ExportPanel* panel() const { return m_panel; }

 private:
  ExportPanel* m_panel;
  QLabel* m_status;
};
