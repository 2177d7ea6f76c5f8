#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>

#include "app/Favorites.h"
#include "app/Session.h"
#include "app/WindowPrefs.h"
#include "camlist/CamList.h"
#include "viewer/WebCam.h"

class QLineEdit;
class AddCamPanel;
class ColumnSplitter;
class FullScreenMode;
class GotoBar;
class ListTabs;
class MainMenus;
class OwnedWindows;
class RecordingMenu;
class TrayHost;
class TrayIcon;
class WallHost;
class AlertCenter;
class AlertsHost;
class WallWindow;
struct ViewPrefs;

// The main window: cam list on the left, viewer on the right, goto bar under
// it. It places and wires its parts; the menus are MainMenus, the run's
// settings and its start and end steps Session.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  using Viewer = WebCam;
  using CamListWidget = CamList;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Start-up after the hand-off: command is the normalised command line, or
  // nothing when the program was started without one.
  void Form_Load(const std::optional<QString>& command);

  // Asked: a user is there to answer a message. Unattended: the end came from
  // outside (SIGTERM, a desktop logging out); messages go to standard error.
  enum class EndKind { Asked, Unattended };
  // Every way of ending comes here: runs the shutdown once, then ended().
  void endProgram(EndKind kind = EndKind::Asked);

  Viewer* cam() const { return m_cam; }
  CamListWidget* camList() const { return m_cList; }
  const Favorites& favorites() const { return m_favorites; }
  TrayIcon* tray() const;
  RecordingMenu* recording() const { return m_recording; }
  AlertCenter* alerts() const;
  // The wall, once it has been opened.
  WallWindow* wall() const;

  // Opens web addresses; tests replace it.
  void setUrlOpener(std::function<void(const QString&)> opener) { m_openUrl = std::move(opener); }

 Q_SIGNALS:
  void ended();

 public Q_SLOTS:
  void txtCom_Change(const QString& text);

  void cList_Click(const QString& name, const QString& url);
  void cList_AddFavorite(const QString& name, const QString& url);
  void Cam_ImageChange(const QString& name, const QString& url);
  void lbl_Click(int index);
  void opt_Click(int index);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void connectMenus();
  void rebuildFavorites();

  // The menus' commands.
  void importList();
  void exitWithoutSaving();
  void setListShown(bool shown);
  void setToolBarShown(bool shown);
  void setGotoBarShown(bool shown);
  void setFullScreen(bool full);
  void openFavorite(int index);

  // Start-up from the stored settings, and what shutdown stores.
  void applyViewPreferences(const ViewPrefs& p);
  void applyWindowPreferences(const WindowPrefs& p);
  WindowPrefs windowPreferences() const;
  void storeSettings(IniFile& ini) const;
  void shutDown();

  void layoutWindow();
  void updateTitle();
  void openFromWall(const QString& url);
  void showUrl(const QString& url);
  QString camName(const QString& url) const;
  void dispatch(const QString& path, bool movie);

  Session m_session;
  Viewer* m_cam;
  CamListWidget* m_cList;
  GotoBar* m_cmbUrl;
  AddCamPanel* m_picAdd;
  ListTabs* m_tabs;
  FullScreenMode* m_fullScreen;
  QLineEdit* m_txtCom;
  QWidget* m_central;
  ColumnSplitter* m_splList;
  MainMenus* m_menus = nullptr;
  int m_listWidth;  // twips; the splitter changes it
  int m_dragListWidth = 0;
  Qt::WindowStates m_stateBeforeFull;

  Favorites m_favorites;
  TrayHost* m_tray = nullptr;
  WallHost* m_wall;
  OwnedWindows* m_owned;
  RecordingMenu* m_recording = nullptr;
  std::function<void(const QString&)> m_openUrl;
  AlertsHost* m_alerts = nullptr;
  bool m_discardListOnExit = false;
  bool m_ended = false;
  EndKind m_endKind = EndKind::Asked;
};
