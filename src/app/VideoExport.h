#pragma once

#include <QObject>
#include <QPointer>

#include "record/Timelapse.h"

class ExportWindow;
class MovieProgressWindow;
class MovieReader;
class QAction;
class QMenu;
class QWidget;
class WebCam;

// Video export of pictures that are not recordings: the viewer's history
// ("Video..." in the Save button's menu) and a movie file ("Export Movie as
// Video..." in the Options menu), each in an Export Video window.
class VideoExport : public QObject {
  Q_OBJECT

 public:
  VideoExport(QMenu* optionsMenu, QWidget* window);

  // The Options menu's entry that picks a movie file; the caller places it.
  QAction* movieAction() const { return m_movieAction; }
  // Adds "Video..." to the viewer's Save menu.
  void setViewer(WebCam* viewer);

 private:
  void mnuSaveVideo_Click();
  void mnuOptExportMovie_Click();
  void movieRead(int result);
  void openWindow(const QList<timelapse::Picture>& pictures, const QString& source);

  QWidget* m_window;
  QPointer<WebCam> m_viewer;
  QAction* m_movieAction;
  MovieReader* m_reader = nullptr;
  QPointer<MovieProgressWindow> m_progress;  // while a movie is read
  QString m_moviePath;
  QList<timelapse::Picture> m_movieFrames;
  QPointer<ExportWindow> m_export;
};
