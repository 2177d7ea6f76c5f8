#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>

#include "app/Favorites.h"
#include "app/WindowPrefs.h"
#include "camlist/CamList.h"
#include "common/AtomicSave.h"
#include "viewer/WebCam.h"
#include "wall/WallPrefs.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class AddCamPanel;
class ColumnSplitter;
class GotoBar;
class TrayIcon;
class AlertCenter;
struct Alert;
class frmInt;
class frmMan;
class WallWindow;

// The main window: cam list on the left, viewer on the right, goto bar under
// it. It owns the program's start-up and its one shutdown sequence.
class frmTarvel : public QMainWindow {
  Q_OBJECT
 public:
  using Viewer = WebCam;
  using CamListWidget = CamList;

  explicit frmTarvel(QWidget* parent = nullptr);
  ~frmTarvel() override;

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
  TrayIcon* tray() const { return m_tray; }
  AlertCenter* alerts() const { return m_alerts; }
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

  void mnuOptInt_Click();
  void mnuOptImport_Click();
  void mnuOptReload_Click();
  void mnuOptExit_Click();
  void mnuOptExitWO_Click();
  void mnuOptOnTop_Click();
  void mnuViewTray_Click();
  void mnuOptAlerts_Click();

  void mnuViewList_Click();
  void mnuViewTb_Click();
  void mnuViewGoto_Click();
  void mnuViewNew_Click();
  void mnuViewOSize_Click();
  void mnuViewAspect_Click();
  void mnuViewFull_Click();

  void mnuFavGo_Click(int index);
  void mnuFavMan_Click();
  void mnuFavWall_Click();
  void mnuViewWall_Click();
  void cList_ShowAsWall(const camdrag::Cams& cams);

  void mnuHelpAb_Click();
  void mnuHelpH_Click();
  void lbl_Click(int index);

  void opt_Click(int index);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* addItem(QMenu* menu, const char* name, const char* caption, void (frmTarvel::*slot)(),
                   bool checkable = false, bool checked = false);
  void buildMenus();
  void addViewerShortcuts();
  void buildFavoritesMenu();
  void applyLanguage();
  void applyViewPreferences();
  void Form_QueryUnload();
  // Runs save until it works or the user goes on without it.
  void saveOrReport(const QString& path, const std::function<atomicsave::Result()>& save);
  void layoutWindow();
  void applyWindowPreferences();
  WindowPrefs windowPreferences() const;
  void updateTitle();
  WallWindow* wallWindow();
  void showWall(const QList<WallCam>& cams);
  void applyWallPreferences();
  void openFromWall(const QString& url);
  QString camName(const QString& url) const;
  void setTopMost(QWidget* window, bool onTop);
  // Shows a window the main window owns; the first time, centred on it.
  void showOwnedWindow(QWidget* window, bool first);
  void showFromTray();
  // An alert no desktop notification took: the tray says it, else the status line.
  void tellAlert(const Alert& alert);
  void openAlert(const Alert& alert);
  void tellStatus(const QString& text);
  void updateTrayToolTip();
  void setGotoText(const QString& text);
  void dispatch(const QString& path, bool movie);

  Viewer* m_cam;
  CamListWidget* m_cList;
  GotoBar* m_cmbUrl;
  AddCamPanel* m_picAdd;
  QPushButton* m_opt[2];
  QLineEdit* m_txtCom;
  QWidget* m_central;
  ColumnSplitter* m_splList;
  int m_listWidth;  // twips; the splitter changes it
  int m_dragListWidth = 0;
  Qt::WindowStates m_stateBeforeFull;

  QMenu* m_mnuOpt = nullptr;
  QMenu* m_mnuFav = nullptr;
  QMenu* m_mnuView = nullptr;
  QMenu* m_mnuHelp = nullptr;
  QAction* m_mnuOptOnTop = nullptr;
  QAction* m_mnuViewTray = nullptr;
  QAction* m_mnuViewList = nullptr;
  QAction* m_mnuViewTb = nullptr;
  QAction* m_mnuViewGoto = nullptr;
  QAction* m_mnuViewNew = nullptr;
  QAction* m_mnuViewOSize = nullptr;
  QAction* m_mnuViewAspect = nullptr;
  QAction* m_mnuViewFull = nullptr;
  QAction* m_mnuViewWall = nullptr;
  QAction* m_actLeaveFull = nullptr;
  QList<QAction*> m_mnuFavGo;

  Favorites m_favorites;
  TrayIcon* m_tray;
  QPointer<frmMan> m_manager;
  QPointer<frmInt> m_internetList;
  QPointer<WallWindow> m_wall;
  std::function<void(const QString&)> m_openUrl;
  AlertCenter* m_alerts;
  bool m_discardListOnExit = false;
  bool m_ended = false;
  EndKind m_endKind = EndKind::Asked;
};
