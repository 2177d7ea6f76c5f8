#pragma once

#include <QObject>
#include <QPointer>

#include "record/RecordingService.h"

class CamList;
class QAction;
class QMenu;
class QWidget;
class RecordingsWindow;
class Session;
class VideoExport;
class WallTile;
class WebCam;

// Recording as the main window offers it: "Record" in the cam tree's menu,
// "Recordings..." in the Options menu, and the recorded cams kept in
// pref.ini's RECORD section (written at each change, read at start-up). The
// video export of the history and of movie files comes with it.
class RecordingMenu : public QObject {
  Q_OBJECT

 public:
  RecordingMenu(CamList* camList, QMenu* optionsMenu, Session& session, QWidget* window);

  // Starts recording the cams the run's settings list.
  void load();
  RecordingService& service() { return m_service; }
  // Starts or stops recording a cam and keeps the list in pref.ini.
  void setRecording(const QString& name, const QString& urlField, bool on);
  // The viewer: its feed is shared, and a paused recording of its cam shows
  // on its status line.
  void setViewer(WebCam* viewer);
  // A wall tile: its feed is shared; Record in its menu, the red mark on it.
  void addTile(WallTile* tile);

 private:
  void mnuRecord_Click(bool on);
  void mnuOptRecordings_Click();
  void mnuOptRecordSettings_Click();
  // Writes the list to pref.ini.
  void save();

  void showState(const QString& url);

  CamList* m_camList;
  QPointer<WebCam> m_viewer;
  QList<QPointer<WallTile>> m_tiles;
  QWidget* m_window;
  Session& m_session;
  QAction* m_record;
  RecordingService m_service;
  QPointer<RecordingsWindow> m_recordings;
  VideoExport* m_video;
};
