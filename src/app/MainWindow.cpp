/*
 * Creates the parts of the main window and connects them through signals and callbacks, then
 * carries the program from start to end. Form_Load() applies the command line and the stored
 * settings after construction, largely through the same ticks and setters that the menus use. The
 * menu ticks and m_listWidth hold the layout state, and layoutWindow() places the parts from them.
 * Addresses from the wall, the alerts and the favorites meet in showUrl(). Closing leads to
 * endProgram(), which saves once and then emits ended().
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include "app/AddCamPanel.h"
#include "app/AlertsHost.h"
#include "app/AppIcon.h"
#include "app/CamNames.h"
#include "app/ColumnSplitter.h"
#include "app/CommandLine.h"
#include "app/FullScreenMode.h"
#include "app/GotoBar.h"
#include "app/Handoff.h"
#include "app/Language.h"
#include "app/ListTabs.h"
#include "app/MainLayout.h"
#include "app/MainMenus.h"
#include "app/OwnedWindows.h"
#include "app/Preferences.h"
#include "app/RecordingMenu.h"
#include "app/SaveOrReport.h"
#include "app/TrayHost.h"
#include "app/TrayIcon.h"
#include "app/WallHost.h"
#include "common/BuildInfo.h"
#include "common/Dialogs.h"
#include "common/ProgramDir.h"
#include "common/StreamPrefs.h"
#include "net/CamUrl.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"
#include "wall/WallTile.h"
#include "wall/WallWindow.h"

using mainlayout::toPixels;

namespace {

// "https://host/..." has one; "host/go?to=http://..." has not.
bool hasScheme(const QString& url) {
  // The anchor keeps a scheme inside a query from counting, and the two slashes are required, so
  // "host:8080/x" has no scheme either.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  return scheme.match(url).hasMatch();
}

}  // namespace

// The callbacks capture this and read the members when they run, so one may use a part created
// further down, as Preview does with m_tray. Such a callback must not run before that part exists.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      m_central(new QWidget(this)),
      m_splList(new ColumnSplitter(m_central)),
      m_listWidth(mainlayout::kListWidth),
      m_openUrl([](const QString& url) { QDesktopServices::openUrl(QUrl(url)); }) {
  setObjectName(QStringLiteral("frmTarvel"));
  setWindowTitle(QStringLiteral("Ovisto"));
  setWindowIcon(appIcon());
  m_central->setObjectName(QStringLiteral("centralWidget"));
  setCentralWidget(m_central);

  m_cList = new CamListWidget(m_central);
  m_cList->setObjectName(QStringLiteral("cList"));
  m_picAdd = new AddCamPanel(
      [this](const QString& t, const QString& u, const QString& p) { m_cList->AddCam(t, u, p); },
      m_central);
  m_cam = new Viewer(m_central);
  m_cam->setObjectName(QStringLiteral("Cam"));
  m_cam->setCamNameOf([this](const QString& url) { return camName(camurl::normalizeUrl(url)); });
  GotoTargets targets;
  targets.Search = [this](const QString& s) { return m_cList->Search(s); };
  targets.ReturnUrlViaName = [this](const QString& s) { return m_cList->ReturnUrlViaName(s); };
  // Unlike showUrl(), this leaves the text of the goto bar alone, since the request comes from the
  // bar itself.
  targets.Show = [this](const QString& url) {
    m_cam->setUrl(url);
    m_cam->Refresh();
  };
  m_cmbUrl = new GotoBar(std::move(targets), m_central);

  m_tabs = new ListTabs(m_cList, m_picAdd, m_central);
  m_fullScreen = new FullScreenMode(m_cam);

  // Kept for the last handed-over text; never shown.
  m_txtCom = new QLineEdit(m_central);
  m_txtCom->setObjectName(QStringLiteral("txtCom"));
  m_txtCom->hide();

  InternetListTargets internetList;
  internetList.LoadFile = [this](const QString& path) { m_cList->LoadFile(path); };
  internetList.Preview = [this](const QString& url) {
    m_cam->setUrl(url);
    m_tray->showWindow();  // the preview is to be seen: the main window comes up
    m_cam->Refresh();
  };
  m_owned = new OwnedWindows(this, std::move(internetList),
                             [this](const QString& url) { m_openUrl(url); });
  connect(m_owned, &OwnedWindows::favoritesEdited, this, [this](const QList<Favorite>& rows) {
    // The model has to change first: rebuildFavorites() fills the menu from m_favorites.
    m_favorites.rebuild(rows);
    rebuildFavorites();
  });
  m_wall = new WallHost(this, m_cam, m_session.settings(),
                        [this](const QString& url) { return camName(camurl::normalizeUrl(url)); });
  connect(m_wall, &WallHost::openInViewer, this, &MainWindow::openFromWall);
  // A cam's stream settings are kept with the rest of pref.ini and written with it.
  m_cList->setStreamSettings(&m_session.settings());
  // The settings are read at each call and not copied once, so a stream setting changed in the
  // meantime is seen.
  m_cam->setUdpFor(
      [this](const QString& url) { return StreamPrefs::read(m_session.settings(), url).udp; });

  connect(m_cList, &CamListWidget::Click, this, &MainWindow::cList_Click);
  connect(m_cList, &CamListWidget::AddFavorite, this, &MainWindow::cList_AddFavorite);
  connect(m_cList, &CamListWidget::ShowAsWall, this, [this](const camdrag::Cams& cams) {
    QList<WallCam> wall;
    for (const auto& [name, url] : cams) wall.append({name, url});
    m_wall->show(wall);
  });
  connect(m_cam, &Viewer::ImageChange, this, &MainWindow::Cam_ImageChange);
  connect(m_cam, &Viewer::PropertyChanged, this, [this](const QString& name) {
    if (name == QLatin1String("Url")) updateTitle();
  });
  m_splList->setObjectName(QStringLiteral("splList"));
  // The width at the start of the drag is the base for each offset that follows. Adding the
  // offsets to the current width would count the earlier movement again.
  connect(m_splList, &ColumnSplitter::dragStarted, this, [this] { m_dragListWidth = m_listWidth; });
  connect(m_splList, &ColumnSplitter::dragged, this, [this](int offset) {
    // The limit is worked out on the outer width in twips, while the widget measures its inner
    // width in pixels. At an outer width of 9000 the viewer keeps 8670 - 2415 = 6255, so the list
    // gets at most 2745. At 7000 only 745 would be left, and the minimum of 1200 wins.
    const int outer = m_central->width() * mainlayout::kTwipsPerPixel + mainlayout::kFrameWidth;
    m_listWidth =
        mainlayout::allowedListWidth(m_dragListWidth + offset * mainlayout::kTwipsPerPixel, outer);
    layoutWindow();
  });
  connect(m_picAdd, &AddCamPanel::submissionAnswered, this,
          [this](const QString& status) { m_cam->tellStatus(status); });
  // A QLabel has no clicked signal, so eventFilter() watches this one for the mouse.
  if (auto* extraLabel = m_picAdd->findChild<QLabel*>(QStringLiteral("lbl_3"))) {
    extraLabel->setCursor(Qt::PointingHandCursor);
    extraLabel->installEventFilter(this);
  }

  // Has to come before the tray, the recording menu and the alerts, which take an action or a menu
  // from it. connectMenus() also needs m_owned, m_cam and m_wall, which exist by now.
  m_menus = new MainMenus(this);
  m_tray = new TrayHost(this, m_menus->trayIcon);
  connect(m_tray, &TrayHost::exitRequested, this, &MainWindow::close);
  connectMenus();
  m_recording = new RecordingMenu(m_cList, m_menus->optionsMenu, m_session, this);
  // A recorded cam the viewer or a tile shows is not fetched a second time.
  m_recording->setViewer(m_cam);
  // A wall window is made later, so its tiles are connected when the host reports a new one.
  connect(m_wall, &WallHost::made, this, [this](WallWindow* wall) {
    connect(wall, &WallWindow::tileMade, m_recording, &RecordingMenu::addTile);
  });
  m_alerts = new AlertsHost(
      m_cam, m_menus->optionsMenu, m_session, m_tray,
      [this](const QString& url) { return camName(url); }, this);
  m_wall->setAlerts(m_alerts->center());
  connect(m_alerts, &AlertsHost::openRequested, this, &MainWindow::showUrl);
  rebuildFavorites();
  // They work with the toolbar hidden, and a button disabled in the current
  // mode stays out of reach.
  m_menus->addViewerCommands(
      this, [this](int button, int item) { m_cam->runToolBarCommand(button, item); });
  // Installed once the parts exist, because each resize of m_central runs layoutWindow(), which
  // moves them all.
  m_central->installEventFilter(this);
  resize(900, 620);  // a comfortable first size; not stored
}

MainWindow::~MainWindow() = default;

// Ticked items are connected through toggled, so a tick set by applyTicks() works like a click.
// Plain commands use triggered, which setChecked() does not emit. The tray item is not connected
// here, as TrayHost was given its action.
void MainWindow::connectMenus() {
  const MainMenus& m = *m_menus;
  connect(m.internetList, &QAction::triggered, m_owned, &OwnedWindows::openInternetList);
  connect(m.importList, &QAction::triggered, this, &MainWindow::importList);
  connect(m.reloadList, &QAction::triggered, this, [this] { m_cList->LoadFile(); });
  connect(m.exit, &QAction::triggered, this, &MainWindow::close);
  connect(m.exitWithoutSaving, &QAction::triggered, this, &MainWindow::exitWithoutSaving);
  connect(m.alwaysOnTop, &QAction::toggled, m_owned, &OwnedWindows::setOnTop);

  // The edited rows come back through the favoritesEdited signal, connected in the constructor.
  connect(m.manageFavorites, &QAction::triggered, this,
          [this] { m_owned->manageFavorites(m_favorites.compacted()); });
  connect(m.favoritesAsWall, &QAction::triggered, this, [this] {
    QList<WallCam> cams;
    for (const Favorite& f : m_favorites.compacted()) cams.append({f.name, f.url});
    m_wall->show(cams);
  });
  connect(m_menus, &MainMenus::favoriteChosen, this, &MainWindow::openFavorite);

  connect(m.showList, &QAction::toggled, this, &MainWindow::setListShown);
  connect(m.showToolBar, &QAction::toggled, this, &MainWindow::setToolBarShown);
  connect(m.showGotoBar, &QAction::toggled, this, &MainWindow::setGotoBarShown);
  connect(m.newImagesOnly, &QAction::toggled, m_cam, &Viewer::setNewOnly);
  connect(m.originalSize, &QAction::toggled, m_cam, &Viewer::setOriginalSize);
  connect(m.keepAspect, &QAction::toggled, m_cam, &Viewer::setKeepAspectRatio);
  connect(m.wall, &QAction::triggered, m_wall, qOverload<>(&WallHost::show));
  connect(m.fullScreen, &QAction::toggled, this, &MainWindow::setFullScreen);

  connect(m.about, &QAction::triggered, m_owned, &OwnedWindows::showAbout);
  connect(m.onlineHelp, &QAction::triggered, this,
          [this] { m_openUrl(buildinfo::website() + QStringLiteral("/ovisto/help.html")); });
}

// Call this after each change to m_favorites. The menu items keep the names, addresses and indexes
// of the last call, and openFavorite() works from the items.
void MainWindow::rebuildFavorites() { m_menus->setFavorites(m_favorites.items()); }

// The settings are loaded before the steps because many of them read prefs. The steps hold command
// and prefs by reference, so they are valid only until this function returns. The report on what
// was not read stands last, since it asks the list for its read problem and so needs the list to
// have been loaded.
void MainWindow::Form_Load(const std::optional<QString>& command) {
  m_session.load();
  const IniFile& prefs = m_session.settings();
  Session::run(
      "start-up",
      {
          // Left by a save that was cut off; a minute old, so no other copy is still writing it.
          {"remove left-over saves", [] { atomicsave::removeLeftOvers(programdir::path()); }},
          {"load the cam list", [this] { m_cList->LoadFile(); }},
          {"run the command line",
           [this, &command] {
             // Start-up has its own test for a movie; text handed over later is judged by
             // isMovieOnHandoff() in txtCom_Change().
             if (command) dispatch(*command, handoff::isMovieAtStartup(*command));
           }},
          {"apply the language file",
           [this] {
             const QString path = programdir::file(QStringLiteral("lan.ini"));
             if (FileExists(path)) m_menus->applyCaptions(LoadLanguage(path), m_central);
           }},
          {"apply the view settings",
           [this, &prefs] { applyViewPreferences(ViewPrefs::read(prefs)); }},
          {"load the favorites",
           [this, &prefs] {
             m_favorites.load(prefs);
             rebuildFavorites();
           }},
          {"place the window",
           [this, &prefs] { applyWindowPreferences(WindowPrefs::read(prefs)); }},
          {"reopen the wall", [this] { m_wall->restore(); }},
          {"size the Internet List", [this, &prefs] { m_owned->restore(prefs); }},
          {"restore the last folder", [&prefs] { Dialogs::setLastFolder(readLastFolder(prefs)); }},
          {"record the listed cams", [this] { m_recording->load(); }},
          {"read the alert settings", [this] { m_alerts->load(); }},
          {"tell what was not read whole",
           [this, &prefs] { reportUnread(this, prefs, m_cList->readProblem()); }},
      });
}

// Applies the values that are present and leaves the others as the constructor set them. The list
// width has to be set before layoutWindow() uses it.
void MainWindow::applyWindowPreferences(const WindowPrefs& p) {
  if (p.keepAspect) {
    m_menus->keepAspect->setChecked(*p.keepAspect);
    // Told directly as well, because setChecked() emits nothing when the tick already has the
    // stored value.
    m_cam->setKeepAspectRatio(*p.keepAspect);
  }
  // The settings hold the list width in pixels, while m_listWidth is in twips. Only the lower
  // limit is applied here.
  if (p.listWidth)
    m_listWidth = std::max(mainlayout::kMinListWidth, *p.listWidth * mainlayout::kTwipsPerPixel);
  if (p.period) m_cam->SetRefreshPeriod(*p.period);
  // With a stored geometry both position and size are set. Without one only the size is, which
  // leaves the position to the window system.
  const QRect wanted = windowgeometry::onScreen(p.geometry.value_or(geometry()));
  if (p.geometry)
    setGeometry(wanted);
  else
    resize(wanted.size());
  // Set after the geometry, so the stored rectangle is what the window goes back to when it is no
  // longer maximized.
  if (p.maximized) setWindowState(windowState() | Qt::WindowMaximized);
  layoutWindow();
  if (!p.cam.isEmpty()) showUrl(p.cam);
}

WindowPrefs MainWindow::windowPreferences() const {
  WindowPrefs p;
  // While the window is maximized or full screen, geometry() covers the screen; normalGeometry()
  // is the rectangle it returns to. That one can be invalid, and then the current geometry serves.
  p.geometry = normalGeometry().isValid() ? normalGeometry() : geometry();
  // In full screen the state remembered by setFullScreen() counts too, so a window that was
  // maximized before is stored as maximized.
  p.maximized =
      isMaximized() || (isFullScreen() && m_stateBeforeFull.testFlag(Qt::WindowMaximized));
  p.listWidth = m_listWidth / mainlayout::kTwipsPerPixel;
  p.period = m_cam->RefreshPeriod();
  p.cam = m_cam->Url();
  p.keepAspect = m_menus->keepAspect->isChecked();
  return p;
}

QString MainWindow::camName(const QString& url) const {
  return camnames::nameOf(url, m_cList->store(), m_favorites);
}

// Prefers the cam's name. An empty name means that none was found, and the address with its scheme
// is shown in its place.
void MainWindow::updateTitle() {
  const QString url = m_cam->Url();
  if (url.isEmpty()) return setWindowTitle(QStringLiteral("Ovisto"));
  QString shown = camName(url);
  if (shown.isEmpty()) shown = camurl::withScheme(CamEntry::fromUrlField(url).Url);
  setWindowTitle(QStringLiteral("Ovisto - ") + shown);
}

// The web address is tested first, so it goes to the goto bar even when movie is true. What is
// neither an address nor a movie is loaded as a cam list.
void MainWindow::dispatch(const QString& path, bool movie) {
  if (commandline::isWebAddress(path))
    m_cmbUrl->cList_Click(QString(), path);  // shown as if the cam were chosen
  else if (movie)
    m_cam->LoadMovie(path);
  else
    m_cList->LoadFile(path);
}

// The field is updated before the test for empty text, so an empty text clears it and dispatches
// nothing. A text equal to the previous one is dispatched again, as nothing here compares them.
void MainWindow::txtCom_Change(const QString& text) {
  m_txtCom->setText(text);
  if (text.isEmpty()) return;
  dispatch(text, handoff::isMovieOnHandoff(text));
}

void MainWindow::applyViewPreferences(const ViewPrefs& p) {
  m_menus->applyTicks(p);
  // The tray tick starts on, so a stored yes changes nothing and emits no toggled. The icon is
  // therefore asked for directly.
  if (trayWanted(p.tray)) m_tray->showIcon();
  layoutWindow();
}

// Only fills ini in memory; shutDown() writes it to disk afterwards.
void MainWindow::storeSettings(IniFile& ini) const {
  m_menus->ticks().write(ini);
  m_favorites.save(ini);
  windowPreferences().write(ini);
  m_wall->store(ini);
  m_owned->store(ini);
  writeLastFolder(ini, Dialogs::lastFolder());
}

// The settings come before CleanUp(), because windowPreferences() asks the viewer for its address
// and refresh period. Exit Without Saving drops only the cam list; the settings are still stored.
void MainWindow::shutDown() {
  const bool unattended = m_endKind == EndKind::Unattended;
  const auto storeSettings = [this, unattended] {
    if (!m_session.settings().isReadable()) return;  // told at start; the file stays
    // The lambda has the same name as the method, so this-> is needed to reach the method.
    this->storeSettings(m_session.settings());
    saveOrReport(this, unattended, m_session.path(), [this] { return m_session.save(); });
  };
  const auto saveList = [this, unattended] {
    // A list that was not read whole is not saved, since that would overwrite the file with only
    // the cams that were read.
    if (m_discardListOnExit || !m_cList->readProblem().isEmpty()) return;
    saveOrReport(this, unattended, CamListWidget::listFilePath(),
                 [this] { return m_cList->SaveFile(); });
  };
  Session::run("shutdown", {{"store the settings", storeSettings},
                            {"remove the viewer's files", [this] { m_cam->CleanUp(); }},
                            {"remove the tray icon", [this] { m_tray->removeIcon(); }},
                            {"save the cam list", saveList}});
}

void MainWindow::endProgram(EndKind kind) {
  if (m_ended) return;
  // Set before shutDown(), so that a second call arriving during the saving, or a close after the
  // end, returns at once and saves nothing again.
  m_ended = true;
  m_endKind = kind;
  shutDown();
  // Other windows close with the program, without their own handlers.
  m_owned->closeAll();
  Q_EMIT ended();
}

// The close is accepted whatever the saving gave; nothing here keeps the window open.
void MainWindow::closeEvent(QCloseEvent* event) {
  endProgram();
  event->accept();
}

void MainWindow::showUrl(const QString& url) {
  m_cam->setUrl(url);
  m_cam->Refresh();
  const QString shown = m_cam->Url();
  m_cmbUrl->setEditText(hasScheme(shown) ? shown : QStringLiteral("http://") + shown);
}

void MainWindow::cList_Click(const QString& name, const QString& url) {
  m_cmbUrl->cList_Click(name, url);
}

void MainWindow::cList_AddFavorite(const QString& name, const QString& url) {
  if (m_favorites.add(name, url)) rebuildFavorites();
}

void MainWindow::Cam_ImageChange(const QString& name, const QString& url) {
  m_cmbUrl->Cam_ImageChange(name, url);
}

void MainWindow::importList() {
  const QString file = Dialogs::instance().openFile(
      this, QString(), QStringLiteral("Zipped Cam List (*.zip)|*.zip|"));
  // An empty name, as after a cancelled dialog, leaves the list as it is.
  if (!file.isEmpty()) m_cList->LoadFile(file);
}

void MainWindow::exitWithoutSaving() {
  const auto answer = Dialogs::instance().message(
      this,
      QStringLiteral("This option allows you to exit and NOT save the Cam List.\r\n\r\n"
                     "Are you sure you want to exit?"),
      QStringLiteral("Exit Without Saving"), Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
  if (answer != Dialogs::Answer::Yes) return;
  // Has to be set before close(), which runs closeEvent() and with it shutDown() before it
  // returns.
  m_discardListOnExit = true;
  close();
}

void MainWindow::setListShown(bool shown) {
  m_tabs->setShown(shown);
  layoutWindow();
}

void MainWindow::setToolBarShown(bool shown) {
  m_cam->setShowToolBar(shown);
  layoutWindow();
}

void MainWindow::setGotoBarShown(bool shown) {
  m_cmbUrl->setVisible(shown);
  layoutWindow();
}

WallWindow* MainWindow::wall() const { return m_wall->window(); }

TrayIcon* MainWindow::tray() const { return m_tray->icon(); }
AlertCenter* MainWindow::alerts() const { return m_alerts->center(); }

void MainWindow::openFromWall(const QString& url) {
  showUrl(url);
  m_tray->showWindow();
}

// Runs from the toggled signal of the Full Screen item, so a change of mode should go through that
// tick; otherwise layoutWindow(), which reads it, would lay out the wrong mode.
void MainWindow::setFullScreen(bool full) {
  menuBar()->setVisible(!full);
  m_fullScreen->setActive(full);
  if (full) {
    // Remembered without the full screen flag, so restoring it really leaves full screen: a
    // maximized window comes back maximized, a normal one normal.
    m_stateBeforeFull = windowState() & ~Qt::WindowFullScreen;
    setWindowState(windowState() | Qt::WindowFullScreen);
  } else {
    setWindowState(m_stateBeforeFull);
  }
  layoutWindow();
}

// ListTabs::choose() takes an index other than 0 as the list.
void MainWindow::opt_Click(int index) { m_tabs->choose(index); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_central && event->type() == QEvent::Resize) layoutWindow();
  // The click counts on release of the left button. The event is not consumed and goes on to the
  // base class.
  if (watched->objectName() == QLatin1String("lbl_3") &&
      event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    lbl_Click(3);
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::layoutWindow() {
  // A resize can arrive before the menus exist, and the ticks read below belong to them. A
  // minimized window has no useful size to lay out.
  if (isMinimized() || !m_menus) return;
  if (m_menus->fullScreen->isChecked()) {
    // The viewer alone, over everything else.
    m_central->setMinimumWidth(0);
    m_cam->setGeometry(m_central->rect());
    m_cam->raise();
    m_splList->hide();
    return;
  }
  mainlayout::Input in;
  // place() expects the outer size and takes 100 and 675 off again, so they are added to the inner
  // size here. With an inner height of 6000 twips and the goto bar shown, the viewer gets 6675 -
  // 375 - 675 = 5625. The bar then starts at 5685 and ends at 6000, the bottom edge.
  in.width = m_central->width() * mainlayout::kTwipsPerPixel + mainlayout::kFrameWidth;
  in.height = m_central->height() * mainlayout::kTwipsPerPixel + mainlayout::kFrameHeight;
  in.listShown = m_menus->showList->isChecked();
  in.gotoShown = m_menus->showGotoBar->isChecked();
  in.toolBarShown = m_menus->showToolBar->isChecked();
  in.listWidth = m_listWidth;
  const mainlayout::Result r = mainlayout::place(in);
  // Also brings the splitter back after full screen, which hides it.
  m_splList->setVisible(in.listShown);
  m_splList->setGeometry(toPixels(r.splitter));
  // r.minWidth is an outer width and the widget needs the inner one. With the list at its designed
  // 2415 twips that is 8670 - 100 = 8570. Without the toolbar r.minWidth is 0 and the minimum is
  // lifted.
  m_central->setMinimumWidth(r.minWidth > 0 ? toPixels(r.minWidth - mainlayout::kFrameWidth) : 0);
  m_cam->setGeometry(toPixels(r.viewer));
  m_cmbUrl->setGeometry(toPixels(r.gotoBar));
  m_tabs->place(toPixels(r.list), toPixels(r.tabAdd), toPixels(r.tabList));
}

// The index counts hidden favorites too, as setFavorites() numbers them. One outside the current
// items is ignored.
void MainWindow::openFavorite(int index) {
  const QList<QAction*>& items = m_menus->favoriteItems();
  if (index < 0 || index >= items.size()) return;
  showUrl(items[index]->data().toString());
}

void MainWindow::lbl_Click(int index) {
  if (index == 3) m_openUrl(buildinfo::website() + QStringLiteral("/ovisto/http.html"));
}
