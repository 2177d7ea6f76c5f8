/*
 * Ties the cam list, Goto bar, viewer, menus, tray icon and wall together in the main window. A
 * cam chosen in the list goes to the Goto bar, which reaches the viewer through the Show target it
 * was given. The menu ticks hold the view state, and layoutWindow places the parts from them and
 * from m_listWidth. After construction Form_Load brings in the list, language and preferences;
 * endProgram, which does its work only once, stores the list and the preferences again.
 */
#include "app/frmTarvel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "app/AddCamPanel.h"
#include "app/AppIcon.h"
#include "app/ColumnSplitter.h"
#include "app/CommandLine.h"
#include "app/GotoBar.h"
#include "app/Handoff.h"
#include "app/Language.h"
#include "app/MainLayout.h"
#include "app/Preferences.h"
#include "app/RecordingMenu.h"
#include "app/Steps.h"
#include "app/TrayIcon.h"
#include "app/frmMan.h"
#include "app/frmWhat.h"
#include "common/AtomicSave.h"
#include "common/BuildInfo.h"
#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "directory/frmInt.h"
#include "net/CamAddress.h"
#include "viewer/ViewerToolBar.h"
#include "wall/WallTile.h"
#include "wall/WallWindow.h"

using mainlayout::toPixels;

namespace {

QString prefPath() { return programdir::file(QStringLiteral("pref.ini")); }

// Menu captions treat "&" as a mnemonic; a favorite's name is shown as it is.
QString menuText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// "https://host/..." has one; "host/go?to=http://..." has not.
bool hasScheme(const QString& url) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  return scheme.match(url).hasMatch();
}

namespace fileFolders {

// Our own section of pref.ini. The folder is kept as percent-encoded UTF-8,
// since the file's own text is 8-bit and a path may hold any character.
const QString kSection = QStringLiteral("FOLDERS");
const QString kLast = QStringLiteral("LAST");

QString read(const IniFile& ini) {
  // Percent-encoded text is plain ASCII, so toLatin1 loses nothing: a folder named Bücher is
  // stored as B%C3%BCcher and decoded through UTF-8.
  return QString::fromUtf8(QByteArray::fromPercentEncoding(ini.value(kSection, kLast).toLatin1()));
}

void write(IniFile& ini, const QString& folder) {
  // With no folder to remember, the one already stored stays.
  if (folder.isEmpty()) return;
  // The slash is exempt from encoding, so the path stays legible in the file. A percent sign in a
  // folder name becomes %25 and cannot be mistaken for an escape when read.
  ini.setValue(kSection, kLast, QString::fromLatin1(QUrl::toPercentEncoding(folder, "/")));
}

}  // namespace fileFolders

}  // namespace

// Creates and connects the parts but reads no stored settings; those wait for Form_Load. The order
// inside matters towards the end, where the recording menu needs the Options menu and the event
// filter needs nearly all the rest.
frmTarvel::frmTarvel(QWidget* parent)
    : QMainWindow(parent),
      m_central(new QWidget(this)),
      m_splList(new ColumnSplitter(m_central)),
      m_listWidth(mainlayout::kListWidth),
      m_tray(new TrayIcon(this)),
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
  // The bar works through these three functions: two look a text up in the cam list, and Show
  // hands a URL to the viewer. The URL is set before Refresh so that the refresh is for the new
  // cam.
  GotoTargets targets;
  targets.Search = [this](const QString& s) { return m_cList->Search(s); };
  targets.ReturnUrlViaName = [this](const QString& s) { return m_cList->ReturnUrlViaName(s); };
  targets.Show = [this](const QString& url) {
    m_cam->setUrl(url);
    m_cam->Refresh();
  };
  m_cmbUrl = new GotoBar(std::move(targets), m_central);

  // The group is exclusive, so checking one button clears the other. Its ids are the indexes
  // opt_Click expects: 0 for Add, 1 for List.
  auto* tabs = new QButtonGroup(this);
  const char* tabCaptions[] = {"Add", "List"};
  for (int i = 0; i < 2; ++i) {
    m_opt[i] = new QPushButton(QString::fromLatin1(tabCaptions[i]), m_central);
    m_opt[i]->setObjectName(QStringLiteral("opt%1").arg(i));
    m_opt[i]->setCheckable(true);
    tabs->addButton(m_opt[i], i);
    connect(m_opt[i], &QPushButton::clicked, this, [this, i] { opt_Click(i); });
  }
  m_opt[1]->setChecked(true);

  // Kept for the last handed-over text; never shown.
  m_txtCom = new QLineEdit(m_central);
  m_txtCom->setObjectName(QStringLiteral("txtCom"));
  m_txtCom->hide();

  connect(m_cList, &CamListWidget::Click, this, &frmTarvel::cList_Click);
  connect(m_cList, &CamListWidget::AddFavorite, this, &frmTarvel::cList_AddFavorite);
  connect(m_cList, &CamListWidget::ShowAsWall, this, &frmTarvel::cList_ShowAsWall);
  connect(m_cam, &Viewer::ImageChange, this, &frmTarvel::Cam_ImageChange);
  // No caller of setUrl in this class touches the title; it follows the viewer's report that its
  // Url has changed.
  connect(m_cam, &Viewer::PropertyChanged, this, [this](const QString& name) {
    if (name == QLatin1String("Url")) updateTitle();
  });
  m_splList->setObjectName(QStringLiteral("splList"));
  // The width at the start of the drag is kept because each offset is added to that width and not
  // to the current one. Adding it to m_listWidth would count the earlier part of the drag again
  // with each move.
  connect(m_splList, &ColumnSplitter::dragStarted, this, [this] { m_dragListWidth = m_listWidth; });
  connect(m_splList, &ColumnSplitter::dragged, this, [this](int offset) {
    // The limits are worked out in twips on the outer width of the window, so the central widget's
    // pixels are converted and the frame is added, just as layoutWindow does.
    const int outer = m_central->width() * mainlayout::kTwipsPerPixel + mainlayout::kFrameWidth;
    m_listWidth =
        mainlayout::allowedListWidth(m_dragListWidth + offset * mainlayout::kTwipsPerPixel, outer);
    layoutWindow();
  });
  connect(m_tray, &TrayIcon::showWindowRequested, this, &frmTarvel::showFromTray);
  connect(m_tray, &TrayIcon::exitRequested, this, &frmTarvel::mnuOptExit_Click);
  connect(m_tray, &TrayIcon::presenceChanged, this, &frmTarvel::updateTrayToolTip);
  connect(m_picAdd, &AddCamPanel::Added, this, [this] {
    // setChecked moves the tick but emits no clicked signal, so opt_Click has to be called as well
    // to swap the panel for the list.
    m_opt[1]->setChecked(true);
    opt_Click(1);
  });
  // The label belongs to the Add panel, so its clicks are caught by eventFilter, which passes them
  // to lbl_Click.
  if (auto* extraLabel = m_picAdd->findChild<QLabel*>(QStringLiteral("lbl_3"))) {
    extraLabel->setCursor(Qt::PointingHandCursor);
    extraLabel->installEventFilter(this);
  }

  buildMenus();
  // Takes m_mnuOpt, so it can be made only after buildMenus.
  m_recording = new RecordingMenu(m_cList, m_mnuOpt, this);
  // A recorded cam the viewer shows is not fetched a second time.
  m_recording->setViewer(m_cam);
  addViewerShortcuts();
  // Installed late on purpose: from here on a resize of the central widget runs layoutWindow,
  // which reads the menu ticks and moves the parts made above.
  m_central->installEventFilter(this);
  resize(900, 620);  // a comfortable first size; not stored
}

frmTarvel::~frmTarvel() = default;

// Adds an entry whose handler is a member function without arguments. The object name is more than
// a label: applyLanguage and findChild look entries up by it, so renaming one here breaks its
// translation.
QAction* frmTarvel::addItem(QMenu* menu, const char* name, const char* caption,
                            void (frmTarvel::*slot)(), bool checkable, bool checked) {
  QAction* action = menu->addAction(QString::fromLatin1(caption));
  action->setObjectName(QString::fromLatin1(name));
  action->setCheckable(checkable);
  action->setChecked(checked);
  // Qt toggles a checkable action before it emits triggered. Undoing that lets a handler work the
  // same from a click and from a direct call: on a click at an unticked entry Qt ticks it, this
  // line unticks it, and the handler ticks it for good. The Escape action and applyViewPreferences
  // call handlers directly.
  connect(action, &QAction::triggered, this, [this, action, slot] {
    // The handlers flip their own tick.
    if (action->isCheckable()) action->setChecked(!action->isChecked());
    (this->*slot)();
  });
  return action;
}

void frmTarvel::buildMenus() {
  const auto separator = [](QMenu* menu, const char* name) {
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
  };
  const auto topMenu = [this](const char* name, const char* caption) {
    QMenu* menu = menuBar()->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
  };

  m_mnuOpt = topMenu("mnuOpt", "&Options");
  addItem(m_mnuOpt, "mnuOptInt", "&Internet List", &frmTarvel::mnuOptInt_Click);
  separator(m_mnuOpt, "mnuLine43");
  addItem(m_mnuOpt, "mnuOptImport", "I&mport List", &frmTarvel::mnuOptImport_Click);
  addItem(m_mnuOpt, "mnuOptReload", "&Reload List", &frmTarvel::mnuOptReload_Click);
  separator(m_mnuOpt, "mnuLine");
  addItem(m_mnuOpt, "mnuOptExit", "E&xit", &frmTarvel::mnuOptExit_Click);
  addItem(m_mnuOpt, "mnuOptExitWO", "Exit &Without Saving", &frmTarvel::mnuOptExitWO_Click);
  separator(m_mnuOpt, "mnuLine22");
  m_mnuOptOnTop = addItem(m_mnuOpt, "mnuOptOnTop", "Always on &Top", &frmTarvel::mnuOptOnTop_Click,
                          true, false);
  m_mnuViewTray = addItem(m_mnuOpt, "mnuViewTray", "System Tray I&con",
                          &frmTarvel::mnuViewTray_Click, true, true);
  m_mnuOpt->setToolTipsVisible(true);

  m_mnuFav = topMenu("mnuFav", "&Favorites");
  buildFavoritesMenu();

  m_mnuView = topMenu("mnuView", "&View");
  m_mnuViewList =
      addItem(m_mnuView, "mnuViewList", "&List", &frmTarvel::mnuViewList_Click, true, true);
  m_mnuViewTb =
      addItem(m_mnuView, "mnuViewTb", "&Toolbar", &frmTarvel::mnuViewTb_Click, true, true);
  m_mnuViewGoto =
      addItem(m_mnuView, "mnuViewGoto", "&Goto Bar", &frmTarvel::mnuViewGoto_Click, true, true);
  separator(m_mnuView, "mnuLinek2");
  m_mnuViewNew = addItem(m_mnuView, "mnuViewNew", "&New Images Only", &frmTarvel::mnuViewNew_Click,
                         true, true);
  m_mnuViewOSize = addItem(m_mnuView, "mnuViewOSize", "&Original Size",
                           &frmTarvel::mnuViewOSize_Click, true, false);
  m_mnuViewList->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  m_mnuViewTb->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  m_mnuViewGoto->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  m_mnuViewNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  m_mnuViewOSize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  m_mnuViewAspect = addItem(m_mnuView, "mnuViewAspect", "Keep &Aspect Ratio",
                            &frmTarvel::mnuViewAspect_Click, true, true);
  separator(m_mnuView, "mnuLineFull");
  m_mnuViewWall = addItem(m_mnuView, "mnuViewWall", "&Wall", &frmTarvel::mnuViewWall_Click);
  m_mnuViewWall->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  m_mnuViewFull =
      addItem(m_mnuView, "mnuViewFull", "&Full Screen", &frmTarvel::mnuViewFull_Click, true, false);
  m_mnuViewFull->setShortcut(QKeySequence(Qt::Key_F11));
  // Also on the window itself, so they work while full screen hides the menu bar.
  addActions(m_mnuView->actions());
  m_actLeaveFull = new QAction(this);
  m_actLeaveFull->setObjectName(QStringLiteral("actLeaveFull"));
  m_actLeaveFull->setShortcut(QKeySequence(Qt::Key_Escape));
  // Enabled only in full screen by mnuViewFull_Click, so that Escape stays free for other uses the
  // rest of the time.
  m_actLeaveFull->setEnabled(false);
  connect(m_actLeaveFull, &QAction::triggered, this, [this] {
    if (m_mnuViewFull->isChecked()) mnuViewFull_Click();
  });
  addAction(m_actLeaveFull);
  findChild<QAction*>(QStringLiteral("mnuOptExit"))
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  m_mnuHelp = topMenu("mnuHelp", "&Help");
  addItem(m_mnuHelp, "mnuHelpAb", "&About", &frmTarvel::mnuHelpAb_Click);
  separator(m_mnuHelp, "mnuLine32");
  addItem(m_mnuHelp, "mnuHelpH", "Online &Help", &frmTarvel::mnuHelpH_Click);
}

void frmTarvel::addViewerShortcuts() {
  // The viewer's commands, through its toolbar so that a button disabled in
  // the current mode stays out of reach; they work with the toolbar hidden.
  const auto command = [this](const char* name, QList<QKeySequence> keys, int button, int item) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this,
            [this, button, item] { m_cam->tbMain->runCommand(button, item); });
    addAction(action);
  };
  command("keyRefresh", {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)},
          ViewerToolBar::Refresh, 0);
  command("keyBack", {QKeySequence(Qt::ALT | Qt::Key_Left)}, ViewerToolBar::Back, 0);
  command("keyForward", {QKeySequence(Qt::ALT | Qt::Key_Right)}, ViewerToolBar::Forward, 0);
  // The last argument picks an entry in the Save button's menu, here 1 and below 2. The buttons
  // above have no entry to pick and pass 0.
  command("keySaveImage", {QKeySequence(Qt::CTRL | Qt::Key_S)}, ViewerToolBar::Save, 1);
  command("keySaveMovie", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, ViewerToolBar::Save, 2);
}

// Builds the whole menu anew after each change of the favorites. The language file may have
// renamed the two fixed entries, so their captions are read from the old menu before clear deletes
// its actions; the first action is taken to be the Manage entry. Only the first build falls back
// to the English texts.
void frmTarvel::buildFavoritesMenu() {
  const QString manCaption = m_mnuFav->actions().isEmpty()
                                 ? QStringLiteral("&Manage Favorites")
                                 : m_mnuFav->actions().constFirst()->text();
  const QAction* oldWall = m_mnuFav->findChild<QAction*>(QStringLiteral("mnuFavWall"));
  const QString wallCaption = oldWall ? oldWall->text() : QStringLiteral("Favorites as &Wall");
  m_mnuFav->clear();
  // These pointers refer to the actions clear has just deleted, so both have to be emptied
  // together.
  m_mnuFavGo.clear();
  addItem(m_mnuFav, "mnuFavMan", "", &frmTarvel::mnuFavMan_Click)->setText(manCaption);
  addItem(m_mnuFav, "mnuFavWall", "", &frmTarvel::mnuFavWall_Click)->setText(wallCaption);
  m_mnuFav->addSeparator()->setObjectName(QStringLiteral("mnuLine322"));
  const QList<Favorites::Item>& items = m_favorites.items();
  // Hidden favorites get an entry too, so that the position in the menu list, in the object name
  // and in m_favorites stays the same. With items 0 and 2 visible and 1 hidden, the second entry
  // on screen is still mnuFavGo2 and calls mnuFavGo_Click(2).
  for (int i = 0; i < items.size(); ++i) {
    QAction* action = m_mnuFav->addAction(menuText(items[i].favorite.name));
    action->setObjectName(QStringLiteral("mnuFavGo%1").arg(i));
    action->setData(items[i].favorite.url);
    action->setVisible(items[i].visible);
    connect(action, &QAction::triggered, this, [this, i] { mnuFavGo_Click(i); });
    m_mnuFavGo.append(action);
  }
}

// ---- start-up and shutdown ----

void frmTarvel::Form_Load(const std::optional<QString>& command) {
  // Later steps lean on earlier ones. The language is applied before the favorites menu is
  // rebuilt, which then carries the translated captions over. The viewer's New Images Only setting
  // and refresh period come before the wall, which copies the first and takes the second when it
  // has no stored period.
  runSteps({
      // Left by a save that was cut off; a minute old, so no other copy is still writing it.
      [] { atomicsave::removeLeftOvers(programdir::path()); },
      [this] { m_cList->LoadFile(); },
      [this, &command] {
        if (command) dispatch(*command, handoff::isMovieAtStartup(*command));
      },
      [this] { applyLanguage(); },
      [this] { applyViewPreferences(); },
      [this] {
        m_favorites.load(IniFile::load(prefPath()));
        buildFavoritesMenu();
      },
      [this] { applyWindowPreferences(); },
      [this] { applyWallPreferences(); },
      [] { Dialogs::setLastFolder(fileFolders::read(IniFile::load(prefPath()))); },
      [this] { m_recording->load(prefPath()); },
  });
}

void frmTarvel::applyWindowPreferences() {
  const WindowPrefs p = WindowPrefs::read(IniFile::load(prefPath()));
  // An unset value leaves the state the constructor gave. The tick and the viewer are set side by
  // side, because setChecked alone does not run the menu handler.
  if (p.keepAspect) {
    m_mnuViewAspect->setChecked(*p.keepAspect);
    m_cam->setKeepAspectRatio(*p.keepAspect);
  }
  // Stored in pixels but held in twips. A stored width that is too small is raised to
  // kMinListWidth, so the column cannot come back as a sliver.
  if (p.listWidth)
    m_listWidth = std::max(mainlayout::kMinListWidth, *p.listWidth * mainlayout::kTwipsPerPixel);
  if (p.period) m_cam->SetRefreshPeriod(*p.period);
  // The screen is the one under the centre of the stored rectangle. If that point is on no screen,
  // say because a monitor has gone, the primary screen is used and the rectangle is clamped to it.
  // Without a stored place only the size is set and the position is left alone.
  QRect wanted = p.geometry.value_or(geometry());
  const QScreen* screen = QGuiApplication::screenAt(wanted.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) wanted = clampToScreen(wanted, screen->availableGeometry());
  if (p.geometry)
    setGeometry(wanted);
  else
    resize(wanted.size());
  // Comes after the normal geometry has been set, so that the window has that size to go back to
  // when it is no longer maximised.
  if (p.maximized) setWindowState(windowState() | Qt::WindowMaximized);
  layoutWindow();
  // Last, so that the period, the aspect setting and the layout are in place when the first
  // picture is asked for.
  if (!p.cam.isEmpty()) {
    m_cam->setUrl(p.cam);
    const QString url = m_cam->Url();
    setGotoText(hasScheme(url) ? url : QStringLiteral("http://") + url);
    m_cam->Refresh();
  }
}

WindowPrefs frmTarvel::windowPreferences() const {
  WindowPrefs p;
  // While maximised or in full screen this is the size to return to, not the one on screen. If Qt
  // has no valid one, the current geometry stands in.
  p.geometry = normalGeometry().isValid() ? normalGeometry() : geometry();
  // In full screen the present state may not tell whether the window was maximised before, so the
  // state kept by mnuViewFull_Click is asked. Ending the program from full screen thus still
  // stores the right value.
  p.maximized =
      isMaximized() || (isFullScreen() && m_stateBeforeFull.testFlag(Qt::WindowMaximized));
  p.listWidth = m_listWidth / mainlayout::kTwipsPerPixel;
  p.period = m_cam->RefreshPeriod();
  p.cam = m_cam->Url();
  p.keepAspect = m_mnuViewAspect->isChecked();
  return p;
}

QString frmTarvel::camName(const QString& url) const {
  for (const QString& key : {url, QStringLiteral("http://") + url})
    if (const CamNode* n = m_cList->store().find(key); n && n->isCam()) return n->text;
  for (const Favorites::Item& item : m_favorites.items())
    if (!item.favorite.name.isEmpty() && camaddress::normalizeUrl(item.favorite.url) == url)
      return item.favorite.name;
  return {};
}

void frmTarvel::updateTitle() {
  const QString url = m_cam->Url();
  if (url.isEmpty()) return setWindowTitle(QStringLiteral("Ovisto"));
  // A named cam is titled by its name, any other by its address with a scheme.
  QString shown = camName(url);
  if (shown.isEmpty()) shown = camaddress::withScheme(CamEntry::fromUrlField(url).Url);
  setWindowTitle(QStringLiteral("Ovisto - ") + shown);
}

// Opens whatever text was given at start or handed over later. The web address test comes first,
// so the movie flag counts only for other paths, and what is neither is loaded as a cam list. The
// caller works out the flag, because start-up and handoff use different tests.
void frmTarvel::dispatch(const QString& path, bool movie) {
  if (commandline::isWebAddress(path))
    m_cmbUrl->cList_Click(QString(), path);  // shown as if the cam were chosen
  else if (movie)
    m_cam->LoadMovie(path);
  else
    m_cList->LoadFile(path);
}

void frmTarvel::txtCom_Change(const QString& text) {
  m_txtCom->setText(text);
  // An empty text opens nothing, though it is still kept above.
  if (text.isEmpty()) return;
  dispatch(text, handoff::isMovieOnHandoff(text));
}

void frmTarvel::applyLanguage() {
  const QString path = programdir::file(QStringLiteral("lan.ini"));
  // Without a language file the built-in captions stay.
  if (!FileExists(path)) return;
  // A name is tried as a menu, a menu entry, a button and then a label, and the first match takes
  // the text. Names that match none of them are passed over.
  for (const Caption& c : LoadLanguage(path)) {
    // Only this window's own menus and controls, not those of windows it owns.
    if (auto* menu = menuBar()->findChild<QMenu*>(c.target)) {
      menu->setTitle(c.text);
    } else if (auto* action = menuBar()->findChild<QAction*>(c.target)) {
      action->setText(c.text);
    } else if (auto* button = m_central->findChild<QAbstractButton*>(c.target)) {
      button->setText(c.text);
    } else if (auto* label = m_central->findChild<QLabel*>(c.target)) {
      // Set before the text, so that markup in a translation is shown as written and not taken as
      // rich text.
      label->setTextFormat(Qt::PlainText);
      label->setText(c.text);
    }
  }
}

// Applies the stored view settings to both the ticks and the parts they stand for. Settings
// missing from the file keep the defaults from buildMenus, and one layoutWindow at the end covers
// the changes together.
void frmTarvel::applyViewPreferences() {
  const ViewPrefs p = ViewPrefs::read(IniFile::load(prefPath()));
  if (p.list) {
    m_mnuViewList->setChecked(*p.list);
    m_cList->setVisible(*p.list);
    m_opt[1]->setVisible(*p.list);
    m_opt[0]->setVisible(*p.list);
  }
  if (p.toolBar) {
    m_mnuViewTb->setChecked(*p.toolBar);
    m_cam->setShowToolBar(*p.toolBar);
  }
  if (p.gotoBar) {
    m_mnuViewGoto->setChecked(*p.gotoBar);
    m_cmbUrl->setVisible(*p.gotoBar);
  }
  if (p.newOnly) {
    m_mnuViewNew->setChecked(*p.newOnly);
    m_cam->setNewOnly(*p.newOnly);
  }
  // The tick and the icon are decided separately: the tick changes only when the stored text reads
  // as a truth value, while trayWanted alone decides whether the icon is asked for.
  if (const auto tray = toTruth(p.tray)) m_mnuViewTray->setChecked(*tray);
  if (trayWanted(p.tray)) m_tray->setShown(true);
  updateTrayToolTip();
  if (p.onTop) {
    m_mnuOptOnTop->setChecked(*p.onTop);
    setTopMost(this, *p.onTop);
  }
  if (!p.originalSize.isEmpty()) {
    // The handler called next flips the tick, so it is first set to the opposite. A stored true
    // unticks the entry here, and the handler then ticks it and tells the viewer. Text that does
    // not read as a truth value leaves the tick alone here, so the handler flips the current one.
    if (const auto osize = toTruth(p.originalSize)) m_mnuViewOSize->setChecked(!*osize);
    mnuViewOSize_Click();
  }
  layoutWindow();
}

// Stores the settings first, while the viewer, the wall and the tray still hold their state, then
// winds down the viewer and the icon and saves the cam list last. endProgram must have set
// m_endKind before, since saveOrReport reads it.
void frmTarvel::Form_QueryUnload() {
  runSteps({
      [this] {
        // Gathered into one atomic write of pref.ini.
        IniFile ini = IniFile::load(prefPath());
        // The ini starts out as the file's present content, so entries that nothing here writes
        // are kept.
        ViewTicks ticks;
        ticks.list = m_mnuViewList->isChecked();
        ticks.toolBar = m_mnuViewTb->isChecked();
        ticks.gotoBar = m_mnuViewGoto->isChecked();
        ticks.newOnly = m_mnuViewNew->isChecked();
        ticks.tray = m_mnuViewTray->isChecked();
        ticks.originalSize = m_mnuViewOSize->isChecked();
        ticks.onTop = m_mnuOptOnTop->isChecked();
        ticks.write(ini);
        m_favorites.save(ini);
        windowPreferences().write(ini);
        // If the wall was not made in this run, its stored cams and place are left as they are.
        if (m_wall) {
          WallPrefs wall;
          wall.open = m_wall->isVisible();
          wall.period = m_wall->period();
          wall.cams = m_wall->cams();
          wall.write(ini);
        }
        fileFolders::write(ini, Dialogs::lastFolder());
        // A retry calls the function again with the same gathered ini, so the settings are not
        // collected a second time.
        saveOrReport(prefPath(), [&ini] { return ini.save(prefPath()); });
      },
      [this] { m_cam->CleanUp(); },
      [this] { m_tray->setShown(false); },
      [this] {
        // Exit Without Saving concerns the cam list alone; the settings above have been written by
        // then.
        if (!m_discardListOnExit)
          saveOrReport(CamListWidget::listFilePath(), [this] { return m_cList->SaveFile(); });
      },
  });
}

// Repeats a save until it succeeds or is given up. It returns nothing, so the shutdown goes on in
// either case.
void frmTarvel::saveOrReport(const QString& path, const std::function<atomicsave::Result()>& save) {
  for (;;) {
    const atomicsave::Result saved = save();
    if (saved) return;
    const QString text = atomicsave::failureText(path, saved);
    // Nobody is there to answer a dialog, which would hold the shutdown up for good, so the text
    // goes to stderr and the save is given up after one try.
    if (m_endKind == EndKind::Unattended) {
      std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
      return;
    }
    const int answer = Dialogs::instance().choice(
        this, text, QStringLiteral("Ovisto"), Dialogs::Icon::Critical,
        {QStringLiteral("Retry"), QStringLiteral("Exit Without Saving")});
    // Answer 0 is Retry, the first button in the list; anything else leaves the loop.
    if (answer != 0) return;
  }
}

void frmTarvel::endProgram(EndKind kind) {
  // The flag goes up before the saving starts. A second close, for instance while a Retry question
  // is open or after an unattended end, therefore does not save again.
  if (m_ended) return;
  m_ended = true;
  m_endKind = kind;
  Form_QueryUnload();
  // Other windows close with the program, without their own handlers.
  if (m_manager) m_manager->deleteLater();
  if (m_internetList) m_internetList->deleteLater();
  Q_EMIT ended();
}

void frmTarvel::closeEvent(QCloseEvent* event) {
  endProgram();
  event->accept();
}

// ---- events of the parts ----

void frmTarvel::setGotoText(const QString& text) { m_cmbUrl->setEditText(text); }

void frmTarvel::cList_Click(const QString& name, const QString& url) {
  m_cmbUrl->cList_Click(name, url);
}

void frmTarvel::cList_AddFavorite(const QString& name, const QString& url) {
  if (m_favorites.add(name, url)) buildFavoritesMenu();
}

void frmTarvel::Cam_ImageChange(const QString& name, const QString& url) {
  m_cmbUrl->Cam_ImageChange(name, url);
}

// ---- Options ----

void frmTarvel::mnuOptInt_Click() {
  const bool first = !m_internetList;
  if (first) {
    InternetListTargets targets;
    targets.LoadFile = [this](const QString& path) { m_cList->LoadFile(path); };
    targets.Preview = [this](const QString& url) {
      m_cam->setUrl(url);
      showFromTray();  // the preview is to be seen: the main window comes up
      m_cam->Refresh();
    };
    m_internetList = new frmInt(std::move(targets), this);
  }
  showOwnedWindow(m_internetList, first);
}

// Brings an owned window to the front. Only the first time is it sized and centred, so one that
// has since been moved stays where it was put.
void frmTarvel::showOwnedWindow(QWidget* window, bool first) {
  // Owned by the main window (transient for it), and above it when it is.
  setTopMost(window, m_mnuOptOnTop->isChecked());
  if (first) {
    // The size has to be final before the place is worked out from it. A window of 401 by 201
    // centred on (450, 310) gets its top left corner at (250, 210).
    window->adjustSize();
    QRect r(QPoint(), window->size());
    r.moveCenter(frameGeometry().center());
    window->move(r.topLeft());
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void frmTarvel::mnuOptImport_Click() {
  const QString file = Dialogs::instance().openFile(
      this, QString(), QStringLiteral("Zipped Cam List (*.zip)|*.zip|"));
  // An empty path means that the dialog was cancelled.
  if (!file.isEmpty()) m_cList->LoadFile(file);
}

void frmTarvel::mnuOptReload_Click() { m_cList->LoadFile(); }

// close leads to closeEvent and so to endProgram, which does the saving. Exit in the tray icon's
// menu takes the same way.
void frmTarvel::mnuOptExit_Click() { close(); }

void frmTarvel::mnuOptExitWO_Click() {
  const auto answer = Dialogs::instance().message(
      this,
      QStringLiteral("This option allows you to exit and NOT save the Cam List.\r\n\r\n"
                     "Are you sure you want to exit?"),
      QStringLiteral("Exit Without Saving"), Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
  if (answer != Dialogs::Answer::Yes) return;
  // Has to be set before close, because the cam list step of Form_QueryUnload reads it while the
  // window is closing.
  m_discardListOnExit = true;
  close();
}

void frmTarvel::mnuOptOnTop_Click() {
  m_mnuOptOnTop->setChecked(!m_mnuOptOnTop->isChecked());
  setTopMost(this, m_mnuOptOnTop->isChecked());
  // Windows it owns would otherwise go behind it.
  for (QWidget* owned : {static_cast<QWidget*>(m_manager), static_cast<QWidget*>(m_internetList)})
    if (owned) setTopMost(owned, m_mnuOptOnTop->isChecked());
}

void frmTarvel::mnuViewTray_Click() {
  m_mnuViewTray->setChecked(!m_mnuViewTray->isChecked());
  m_tray->setShown(m_mnuViewTray->isChecked());
  // Needed besides the presenceChanged connection: with no notification area, ticking the entry
  // does not change the icon's presence and no signal comes, yet the tool tip must now explain
  // why.
  updateTrayToolTip();
}

void frmTarvel::updateTrayToolTip() {
  // Ticked, yet no icon to be seen: say why.
  const bool missing = m_mnuViewTray->isChecked() && !m_tray->isPresent();
  m_mnuViewTray->setToolTip(missing ? tr("No system tray is running; the icon appears when one "
                                         "starts")
                                    : QString());
}

void frmTarvel::setTopMost(QWidget* window, bool onTop) {
  // Leaves a window alone that already has the flag as wanted, since setting it would hide and
  // show the window for nothing.
  if (window->testAttribute(Qt::WA_WState_Created) &&
      window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
    return;
  // Noted before the change, which hides the window. One that was hidden already, such as a main
  // window in the tray, must not pop up through this.
  const bool wasVisible = window->isVisible();
  window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  if (wasVisible) window->show();  // changing the flags hides the window
}

void frmTarvel::showFromTray() {
  show();
  // Clears only the minimised bit, so a maximised window comes back maximised.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void frmTarvel::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Other state changes, such as maximising, need nothing more than the base class has done.
  if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Without an icon to bring it back, the window would be lost: minimise as usual.
  if (!m_mnuViewTray->isChecked() || !m_tray->isPresent()) return;
  // Leave the minimise to finish before hiding; shown again it comes back normal.
  QTimer::singleShot(0, this, [this] {
    // This runs from the event loop, and the window may have been restored in the meantime; then
    // it must stay.
    if (!isMinimized()) return;
    hide();
    setWindowState(windowState() & ~Qt::WindowMinimized);
  });
}

// ---- View ----

void frmTarvel::mnuViewList_Click() {
  // Either tab may be in front, so the Add panel is hidden along with the list. Showing the column
  // again always starts on the List tab.
  if (m_mnuViewList->isChecked()) {
    m_picAdd->hide();
    m_cList->hide();
    m_opt[0]->hide();
    m_opt[1]->hide();
    m_mnuViewList->setChecked(false);
  } else {
    m_cList->show();
    m_opt[0]->show();
    m_opt[1]->show();
    m_mnuViewList->setChecked(true);
    m_opt[1]->setChecked(true);
    opt_Click(1);
  }
  layoutWindow();
}

void frmTarvel::mnuViewTb_Click() {
  // The viewer holds this setting; the tick is copied back from it afterwards, so the two agree.
  m_cam->setShowToolBar(!m_cam->ShowToolBar());
  m_mnuViewTb->setChecked(m_cam->ShowToolBar());
  layoutWindow();
}

void frmTarvel::mnuViewGoto_Click() {
  const bool show = !m_mnuViewGoto->isChecked();
  m_mnuViewGoto->setChecked(show);
  m_cmbUrl->setVisible(show);
  layoutWindow();
}

void frmTarvel::mnuViewNew_Click() {
  m_mnuViewNew->setChecked(!m_mnuViewNew->isChecked());
  m_cam->setNewOnly(m_mnuViewNew->isChecked());
}

void frmTarvel::mnuViewOSize_Click() {
  m_mnuViewOSize->setChecked(!m_mnuViewOSize->isChecked());
  m_cam->setOriginalSize(m_mnuViewOSize->isChecked());
}

WallWindow* frmTarvel::wall() const { return m_wall; }

WallWindow* frmTarvel::wallWindow() {
  if (!m_wall) {
    // Made with the cams and period it had when the program last ended.
    const WallPrefs p = WallPrefs::read(IniFile::load(prefPath()), [this](const QString& url) {
      return camName(camaddress::normalizeUrl(url));
    });
    m_wall = new WallWindow(this);
    // Connected before setCams below, so that the tiles made for the stored cams reach the
    // recording menu too.
    connect(m_wall, &WallWindow::tileMade, this,
            [this](WallTile* tile) { m_recording->addTile(tile); });
    // Without a stored period the wall starts with the viewer's current one.
    m_wall->setPeriod(p.period.value_or(m_cam->RefreshPeriod()));
    m_wall->setNewOnly(m_cam->NewOnly());
    m_wall->setCams(p.cams);
    connect(m_wall, &WallWindow::openInViewer, this, &frmTarvel::openFromWall);
  }
  return m_wall;
}

void frmTarvel::showWall(const QList<WallCam>& cams) {
  WallWindow* wall = wallWindow();
  // wallWindow may just have made the wall with its stored cams; the ones given here are set after
  // that, so they are what the wall ends up with.
  wall->setCams(cams);
  wall->show();
  wall->raise();
  wall->activateWindow();
}

void frmTarvel::applyWallPreferences() {
  // Only the open flag is used here, so no name lookup is given; wallWindow reads the settings
  // again with one.
  const WallPrefs p = WallPrefs::read(IniFile::load(prefPath()), {});
  if (p.open) mnuViewWall_Click();
}

void frmTarvel::mnuViewWall_Click() {
  WallWindow* wall = wallWindow();
  wall->show();
  wall->raise();
  wall->activateWindow();
}

void frmTarvel::mnuFavWall_Click() {
  QList<WallCam> cams;
  for (const Favorite& f : m_favorites.compacted()) cams.append({f.name, f.url});
  showWall(cams);
}

void frmTarvel::cList_ShowAsWall(const camdrag::Cams& cams) {
  QList<WallCam> wall;
  for (const auto& [name, url] : cams) wall.append({name, url});
  showWall(wall);
}

void frmTarvel::openFromWall(const QString& url) {
  m_cam->setUrl(url);
  m_cam->Refresh();
  const QString shown = m_cam->Url();
  setGotoText(hasScheme(shown) ? shown : QStringLiteral("http://") + shown);
  // The request comes from another window, so the main window may be minimised or in the tray and
  // has to be brought up.
  showFromTray();
}

void frmTarvel::mnuViewAspect_Click() {
  m_mnuViewAspect->setChecked(!m_mnuViewAspect->isChecked());
  m_cam->setKeepAspectRatio(m_mnuViewAspect->isChecked());
}

void frmTarvel::mnuViewFull_Click() {
  const bool full = !m_mnuViewFull->isChecked();
  // The ticks change before anything else because layoutWindow, which a resize can also trigger on
  // the way, chooses its layout by them.
  m_mnuViewFull->setChecked(full);
  m_actLeaveFull->setEnabled(full);
  menuBar()->setVisible(!full);
  if (full) {
    // Kept without the full screen bit, so that leaving returns to a maximised window if it was
    // one. windowPreferences reads this too.
    m_stateBeforeFull = windowState() & ~Qt::WindowFullScreen;
    setWindowState(windowState() | Qt::WindowFullScreen);
  } else {
    setWindowState(m_stateBeforeFull);
  }
  layoutWindow();
}

// Swaps the list and the Add panel, which share one place; index 1 is the list. The panel is reset
// before it is shown, so it does not open with its earlier input.
void frmTarvel::opt_Click(int index) {
  if (index == 1) {
    m_picAdd->hide();
    m_cList->show();
  } else {
    m_picAdd->Reset();
    m_picAdd->show();
    m_cList->hide();
  }
}

bool frmTarvel::eventFilter(QObject* watched, QEvent* event) {
  // Handles two unrelated things: resizes of the central widget and clicks on one label of the Add
  // panel. Neither event is swallowed, since the base class decides the return value.
  if (watched == m_central && event->type() == QEvent::Resize) layoutWindow();
  // The order of the tests matters: the cast to QMouseEvent is valid only once the type is known
  // to be a mouse release.
  if (watched->objectName() == QLatin1String("lbl_3") &&
      event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    lbl_Click(3);
  return QMainWindow::eventFilter(watched, event);
}

// Places the parts from the size of the central widget, the menu ticks and m_listWidth, and keeps
// no result of its own. Code that changes one of these has to call it afterwards.
void frmTarvel::layoutWindow() {
  if (isMinimized()) return;
  if (m_mnuViewFull && m_mnuViewFull->isChecked()) {
    // The viewer alone, over everything else.
    m_central->setMinimumWidth(0);
    m_cam->setGeometry(m_central->rect());
    // The other parts keep their places and are only covered. The splitter is hidden, and the
    // normal layout below shows it again when the list is on.
    m_cam->raise();
    m_splList->hide();
    return;
  }
  mainlayout::Input in;
  // mainlayout::place works in twips on the outer window, so the pixel size is converted and the
  // frame added.
  in.width = m_central->width() * mainlayout::kTwipsPerPixel + mainlayout::kFrameWidth;
  in.height = m_central->height() * mainlayout::kTwipsPerPixel + mainlayout::kFrameHeight;
  in.listShown = m_mnuViewList->isChecked();
  in.gotoShown = m_mnuViewGoto->isChecked();
  in.toolBarShown = m_mnuViewTb->isChecked();
  in.listWidth = m_listWidth;
  const mainlayout::Result r = mainlayout::place(in);
  m_splList->setVisible(in.listShown);
  m_splList->setGeometry(toPixels(r.splitter));
  // The way back: the frame is taken off before the conversion to pixels. Without a positive
  // minimum the limit is lifted, which also undoes an earlier one.
  m_central->setMinimumWidth(r.minWidth > 0 ? toPixels(r.minWidth - mainlayout::kFrameWidth) : 0);
  m_cam->setGeometry(toPixels(r.viewer));
  m_cmbUrl->setGeometry(toPixels(r.gotoBar));
  m_cList->setGeometry(toPixels(r.list));
  // The Add panel takes the list's size in the top left corner; opt_Click decides which of the two
  // is seen.
  m_picAdd->setFixedSize(toPixels(r.list).size());
  m_picAdd->move(0, 0);
  m_opt[0]->setGeometry(toPixels(r.tabAdd));
  m_opt[1]->setGeometry(toPixels(r.tabList));
}

// ---- Favorites ----

void frmTarvel::mnuFavGo_Click(int index) {
  if (index < 0 || index >= m_mnuFavGo.size()) return;
  // The URL is the one put into the entry when the menu was built, so it belongs to the caption
  // that was clicked.
  m_cam->setUrl(m_mnuFavGo[index]->data().toString());
  m_cam->Refresh();
  const QString url = m_cam->Url();
  setGotoText(hasScheme(url) ? url : QStringLiteral("http://") + url);
}

void frmTarvel::mnuFavMan_Click() {
  // An open manager is brought forward with its edits as they are; a second one would work on a
  // copy of its own.
  if (m_manager) {
    showOwnedWindow(m_manager, false);
    return;
  }
  // The manager gets a copy of the favorites. Only its accepted signal changes m_favorites, and
  // the menu is rebuilt right after so that its indexes fit the new rows.
  m_manager = new frmMan(m_favorites.compacted(), this);
  connect(m_manager, &frmMan::accepted, this, [this](const QList<Favorite>& rows) {
    m_favorites.rebuild(rows);
    buildFavoritesMenu();
  });
  showOwnedWindow(m_manager, true);
}

// ---- Help ----

void frmTarvel::mnuHelpAb_Click() {
  frmWhat about(this);
  connect(&about, &frmWhat::linkRequested, this, [this](const QString& url) { m_openUrl(url); });
  // Set before exec, because changing the flag of a visible window hides it. exec returns once the
  // dialog is closed, so it can live on the stack.
  setTopMost(&about, m_mnuOptOnTop->isChecked());
  about.exec();
}

void frmTarvel::mnuHelpH_Click() {
  m_openUrl(buildinfo::website() + QStringLiteral("/ovisto/help.html"));
}

void frmTarvel::lbl_Click(int index) {
  // Only label 3, the one eventFilter watches, has a page to open; other indexes do nothing.
  if (index == 3) m_openUrl(buildinfo::website() + QStringLiteral("/ovisto/http.html"));
}
