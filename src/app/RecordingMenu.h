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

// Recording as the main window offers it: "Record" in the cam tree's menu,
// "Recordings..." in the Options menu, and the recorded cams kept in
// pref.ini's RECORD section (written at each change, read at start-up).
class RecordingMenu : public QObject {
  Q_OBJECT

 public:
  RecordingMenu(CamList* camList, QMenu* optionsMenu, Session& session, QWidget* window);

  // Starts recording the cams the run's settings list.
  void load();
  RecordingService& service() { return m_service; }

 private:
  void mnuRecord_Click(bool on);
  void mnuOptRecordings_Click();

  CamList* m_camList;
  QWidget* m_window;
  Session& m_session;
  QAction* m_record;
  RecordingService m_service;
  QPointer<RecordingsWindow> m_recordings;
};
