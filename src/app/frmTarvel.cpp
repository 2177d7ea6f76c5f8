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
#include "wall/WallWindow.h"

using mainlayout::toPixels;

namespace {

QString prefPath() { return ProgramDir::file(QStringLiteral("pref.ini")); }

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
  return QString::fromUtf8(QByteArray::fromPercentEncoding(ini.value(kSection, kLast).toLatin1()));
}

void write(IniFile& ini, const QString& folder) {
  if (folder.isEmpty()) return;
  ini.setValue(kSection, kLast, QString::fromLatin1(QUrl::toPercentEncoding(folder, "/")));
}

}  // namespace fileFolders

}  // namespace

frmTarvel::frmTarvel(QWidget* parent)
    : QMainWindow(parent),
      central_(new QWidget(this)),
      splList_(new ColumnSplitter(central_)),
      listWidth_(mainlayout::kListWidth),
      tray_(new TrayIcon(this)),
      openUrl_([](const QString& url) { QDesktopServices::openUrl(QUrl(url)); }) {
  setObjectName(QStringLiteral("frmTarvel"));
  setWindowTitle(QStringLiteral("Ovisto"));
  setWindowIcon(appIcon());
  central_->setObjectName(QStringLiteral("centralWidget"));
  setCentralWidget(central_);

  cList_ = new CamListWidget(central_);
  cList_->setObjectName(QStringLiteral("cList"));
  picAdd_ = new AddCamPanel(
      [this](const QString& t, const QString& u, const QString& p) { cList_->AddCam(t, u, p); },
      central_);
  Cam_ = new Viewer(central_);
  Cam_->setObjectName(QStringLiteral("Cam"));
  GotoTargets targets;
  targets.Search = [this](const QString& s) { return cList_->Search(s); };
  targets.ReturnUrlViaName = [this](const QString& s) { return cList_->ReturnUrlViaName(s); };
  targets.Show = [this](const QString& url) {
    Cam_->setUrl(url);
    Cam_->Refresh();
  };
  cmbUrl_ = new GotoBar(std::move(targets), central_);

  auto* tabs = new QButtonGroup(this);
  const char* tabCaptions[] = {"Add", "List"};
  for (int i = 0; i < 2; ++i) {
    opt_[i] = new QPushButton(QString::fromLatin1(tabCaptions[i]), central_);
    opt_[i]->setObjectName(QStringLiteral("opt%1").arg(i));
    opt_[i]->setCheckable(true);
    tabs->addButton(opt_[i], i);
    connect(opt_[i], &QPushButton::clicked, this, [this, i] { opt_Click(i); });
  }
  opt_[1]->setChecked(true);

  // Kept for the last handed-over text; never shown.
  txtCom_ = new QLineEdit(central_);
  txtCom_->setObjectName(QStringLiteral("txtCom"));
  txtCom_->hide();

  connect(cList_, &CamListWidget::Click, this, &frmTarvel::cList_Click);
  connect(cList_, &CamListWidget::AddFavorite, this, &frmTarvel::cList_AddFavorite);
  connect(cList_, &CamListWidget::ShowAsWall, this, &frmTarvel::cList_ShowAsWall);
  connect(Cam_, &Viewer::ImageChange, this, &frmTarvel::Cam_ImageChange);
  connect(Cam_, &Viewer::PropertyChanged, this, [this](const QString& name) {
    if (name == QLatin1String("Url")) updateTitle();
  });
  splList_->setObjectName(QStringLiteral("splList"));
  connect(splList_, &ColumnSplitter::dragStarted, this, [this] { dragListWidth_ = listWidth_; });
  connect(splList_, &ColumnSplitter::dragged, this, [this](int offset) {
    const int outer = central_->width() * mainlayout::kTwipsPerPixel + mainlayout::kFrameWidth;
    listWidth_ =
        mainlayout::allowedListWidth(dragListWidth_ + offset * mainlayout::kTwipsPerPixel, outer);
    layoutWindow();
  });
  connect(tray_, &TrayIcon::showWindowRequested, this, &frmTarvel::showFromTray);
  connect(tray_, &TrayIcon::exitRequested, this, &frmTarvel::mnuOptExit_Click);
  connect(tray_, &TrayIcon::presenceChanged, this, &frmTarvel::updateTrayToolTip);
  connect(picAdd_, &AddCamPanel::Added, this, [this] {
    opt_[1]->setChecked(true);
    opt_Click(1);
  });
  if (auto* extraLabel = picAdd_->findChild<QLabel*>(QStringLiteral("lbl_3"))) {
    extraLabel->setCursor(Qt::PointingHandCursor);
    extraLabel->installEventFilter(this);
  }

  buildMenus();
  addViewerShortcuts();
  central_->installEventFilter(this);
  resize(900, 620);  // a comfortable first size; not stored
}

frmTarvel::~frmTarvel() = default;

QAction* frmTarvel::addItem(QMenu* menu, const char* name, const char* caption,
                            void (frmTarvel::*slot)(), bool checkable, bool checked) {
  QAction* action = menu->addAction(QString::fromLatin1(caption));
  action->setObjectName(QString::fromLatin1(name));
  action->setCheckable(checkable);
  action->setChecked(checked);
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

  mnuOpt_ = topMenu("mnuOpt", "&Options");
  addItem(mnuOpt_, "mnuOptInt", "&Internet List", &frmTarvel::mnuOptInt_Click);
  separator(mnuOpt_, "mnuLine43");
  addItem(mnuOpt_, "mnuOptImport", "I&mport List", &frmTarvel::mnuOptImport_Click);
  addItem(mnuOpt_, "mnuOptReload", "&Reload List", &frmTarvel::mnuOptReload_Click);
  separator(mnuOpt_, "mnuLine");
  addItem(mnuOpt_, "mnuOptExit", "E&xit", &frmTarvel::mnuOptExit_Click);
  addItem(mnuOpt_, "mnuOptExitWO", "Exit &Without Saving", &frmTarvel::mnuOptExitWO_Click);
  separator(mnuOpt_, "mnuLine22");
  mnuOptOnTop_ =
      addItem(mnuOpt_, "mnuOptOnTop", "Always on &Top", &frmTarvel::mnuOptOnTop_Click, true, false);
  mnuViewTray_ = addItem(mnuOpt_, "mnuViewTray", "System Tray I&con", &frmTarvel::mnuViewTray_Click,
                         true, true);
  mnuOpt_->setToolTipsVisible(true);

  mnuFav_ = topMenu("mnuFav", "&Favorites");
  buildFavoritesMenu();

  mnuView_ = topMenu("mnuView", "&View");
  mnuViewList_ =
      addItem(mnuView_, "mnuViewList", "&List", &frmTarvel::mnuViewList_Click, true, true);
  mnuViewTb_ = addItem(mnuView_, "mnuViewTb", "&Toolbar", &frmTarvel::mnuViewTb_Click, true, true);
  mnuViewGoto_ =
      addItem(mnuView_, "mnuViewGoto", "&Goto Bar", &frmTarvel::mnuViewGoto_Click, true, true);
  separator(mnuView_, "mnuLinek2");
  mnuViewNew_ =
      addItem(mnuView_, "mnuViewNew", "&New Images Only", &frmTarvel::mnuViewNew_Click, true, true);
  mnuViewOSize_ = addItem(mnuView_, "mnuViewOSize", "&Original Size",
                          &frmTarvel::mnuViewOSize_Click, true, false);
  mnuViewList_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  mnuViewTb_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  mnuViewGoto_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  mnuViewNew_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  mnuViewOSize_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  mnuViewAspect_ = addItem(mnuView_, "mnuViewAspect", "Keep &Aspect Ratio",
                           &frmTarvel::mnuViewAspect_Click, true, true);
  separator(mnuView_, "mnuLineFull");
  mnuViewWall_ = addItem(mnuView_, "mnuViewWall", "&Wall", &frmTarvel::mnuViewWall_Click);
  mnuViewWall_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  mnuViewFull_ =
      addItem(mnuView_, "mnuViewFull", "&Full Screen", &frmTarvel::mnuViewFull_Click, true, false);
  mnuViewFull_->setShortcut(QKeySequence(Qt::Key_F11));
  // Also on the window itself, so they work while full screen hides the menu bar.
  addActions(mnuView_->actions());
  actLeaveFull_ = new QAction(this);
  actLeaveFull_->setObjectName(QStringLiteral("actLeaveFull"));
  actLeaveFull_->setShortcut(QKeySequence(Qt::Key_Escape));
  actLeaveFull_->setEnabled(false);
  connect(actLeaveFull_, &QAction::triggered, this, [this] {
    if (mnuViewFull_->isChecked()) mnuViewFull_Click();
  });
  addAction(actLeaveFull_);
  findChild<QAction*>(QStringLiteral("mnuOptExit"))
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  mnuHelp_ = topMenu("mnuHelp", "&Help");
  addItem(mnuHelp_, "mnuHelpAb", "&About", &frmTarvel::mnuHelpAb_Click);
  separator(mnuHelp_, "mnuLine32");
  addItem(mnuHelp_, "mnuHelpH", "Online &Help", &frmTarvel::mnuHelpH_Click);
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
            [this, button, item] { Cam_->tbMain->runCommand(button, item); });
    addAction(action);
  };
  command("keyRefresh", {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)},
          ViewerToolBar::Refresh, 0);
  command("keyBack", {QKeySequence(Qt::ALT | Qt::Key_Left)}, ViewerToolBar::Back, 0);
  command("keyForward", {QKeySequence(Qt::ALT | Qt::Key_Right)}, ViewerToolBar::Forward, 0);
  command("keySaveImage", {QKeySequence(Qt::CTRL | Qt::Key_S)}, ViewerToolBar::Save, 1);
  command("keySaveMovie", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, ViewerToolBar::Save, 2);
}

void frmTarvel::buildFavoritesMenu() {
  const QString manCaption = mnuFav_->actions().isEmpty() ? QStringLiteral("&Manage Favorites")
                                                          : mnuFav_->actions().constFirst()->text();
  const QAction* oldWall = mnuFav_->findChild<QAction*>(QStringLiteral("mnuFavWall"));
  const QString wallCaption = oldWall ? oldWall->text() : QStringLiteral("Favorites as &Wall");
  mnuFav_->clear();
  mnuFavGo_.clear();
  addItem(mnuFav_, "mnuFavMan", "", &frmTarvel::mnuFavMan_Click)->setText(manCaption);
  addItem(mnuFav_, "mnuFavWall", "", &frmTarvel::mnuFavWall_Click)->setText(wallCaption);
  mnuFav_->addSeparator()->setObjectName(QStringLiteral("mnuLine322"));
  const QList<Favorites::Item>& items = favorites_.items();
  for (int i = 0; i < items.size(); ++i) {
    QAction* action = mnuFav_->addAction(menuText(items[i].favorite.name));
    action->setObjectName(QStringLiteral("mnuFavGo%1").arg(i));
    action->setData(items[i].favorite.url);
    action->setVisible(items[i].visible);
    connect(action, &QAction::triggered, this, [this, i] { mnuFavGo_Click(i); });
    mnuFavGo_.append(action);
  }
}

// ---- start-up and shutdown ----

void frmTarvel::Form_Load(const std::optional<QString>& command) {
  runSteps({
      // Left by a save that was cut off; a minute old, so no other copy is still writing it.
      [] { atomicsave::removeLeftOvers(ProgramDir::path()); },
      [this] { cList_->LoadFile(); },
      [this, &command] {
        if (command) dispatch(*command, handoff::isMovieAtStartup(*command));
      },
      [this] { applyLanguage(); },
      [this] { applyViewPreferences(); },
      [this] {
        favorites_.load(IniFile::load(prefPath()));
        buildFavoritesMenu();
      },
      [this] { applyWindowPreferences(); },
      [this] { applyWallPreferences(); },
      [] { Dialogs::setLastFolder(fileFolders::read(IniFile::load(prefPath()))); },
  });
}

void frmTarvel::applyWindowPreferences() {
  const WindowPrefs p = WindowPrefs::read(IniFile::load(prefPath()));
  if (p.keepAspect) {
    mnuViewAspect_->setChecked(*p.keepAspect);
    Cam_->setKeepAspectRatio(*p.keepAspect);
  }
  if (p.listWidth)
    listWidth_ = std::max(mainlayout::kMinListWidth, *p.listWidth * mainlayout::kTwipsPerPixel);
  if (p.period) Cam_->SetRefreshPeriod(*p.period);
  QRect wanted = p.geometry.value_or(geometry());
  const QScreen* screen = QGuiApplication::screenAt(wanted.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) wanted = clampToScreen(wanted, screen->availableGeometry());
  if (p.geometry)
    setGeometry(wanted);
  else
    resize(wanted.size());
  if (p.maximized) setWindowState(windowState() | Qt::WindowMaximized);
  layoutWindow();
  if (!p.cam.isEmpty()) {
    Cam_->setUrl(p.cam);
    const QString url = Cam_->Url();
    setGotoText(hasScheme(url) ? url : QStringLiteral("http://") + url);
    Cam_->Refresh();
  }
}

WindowPrefs frmTarvel::windowPreferences() const {
  WindowPrefs p;
  p.geometry = normalGeometry().isValid() ? normalGeometry() : geometry();
  p.maximized = isMaximized() || (isFullScreen() && stateBeforeFull_.testFlag(Qt::WindowMaximized));
  p.listWidth = listWidth_ / mainlayout::kTwipsPerPixel;
  p.period = Cam_->RefreshPeriod();
  p.cam = Cam_->Url();
  p.keepAspect = mnuViewAspect_->isChecked();
  return p;
}

QString frmTarvel::camName(const QString& url) const {
  for (const QString& key : {url, QStringLiteral("http://") + url})
    if (const CamNode* n = cList_->store().find(key); n && n->isCam()) return n->text;
  for (const Favorites::Item& item : favorites_.items())
    if (!item.favorite.name.isEmpty() && camaddress::normalizeUrl(item.favorite.url) == url)
      return item.favorite.name;
  return {};
}

void frmTarvel::updateTitle() {
  const QString url = Cam_->Url();
  if (url.isEmpty()) return setWindowTitle(QStringLiteral("Ovisto"));
  QString shown = camName(url);
  if (shown.isEmpty()) shown = camaddress::withScheme(CamEntry::fromUrlField(url).Url);
  setWindowTitle(QStringLiteral("Ovisto - ") + shown);
}

void frmTarvel::dispatch(const QString& path, bool movie) {
  if (commandline::isWebAddress(path))
    cmbUrl_->cList_Click(QString(), path);  // shown as if the cam were chosen
  else if (movie)
    Cam_->LoadMovie(path);
  else
    cList_->LoadFile(path);
}

void frmTarvel::txtCom_Change(const QString& text) {
  txtCom_->setText(text);
  if (text.isEmpty()) return;
  dispatch(text, handoff::isMovieOnHandoff(text));
}

void frmTarvel::applyLanguage() {
  const QString path = ProgramDir::file(QStringLiteral("lan.ini"));
  if (!FileExists(path)) return;
  for (const Caption& c : LoadLanguage(path)) {
    // Only this window's own menus and controls, not those of windows it owns.
    if (auto* menu = menuBar()->findChild<QMenu*>(c.target)) {
      menu->setTitle(c.text);
    } else if (auto* action = menuBar()->findChild<QAction*>(c.target)) {
      action->setText(c.text);
    } else if (auto* button = central_->findChild<QAbstractButton*>(c.target)) {
      button->setText(c.text);
    } else if (auto* label = central_->findChild<QLabel*>(c.target)) {
      label->setTextFormat(Qt::PlainText);
      label->setText(c.text);
    }
  }
}

void frmTarvel::applyViewPreferences() {
  const ViewPrefs p = ViewPrefs::read(IniFile::load(prefPath()));
  if (p.list) {
    mnuViewList_->setChecked(*p.list);
    cList_->setVisible(*p.list);
    opt_[1]->setVisible(*p.list);
    opt_[0]->setVisible(*p.list);
  }
  if (p.toolBar) {
    mnuViewTb_->setChecked(*p.toolBar);
    Cam_->setShowToolBar(*p.toolBar);
  }
  if (p.gotoBar) {
    mnuViewGoto_->setChecked(*p.gotoBar);
    cmbUrl_->setVisible(*p.gotoBar);
  }
  if (p.newOnly) {
    mnuViewNew_->setChecked(*p.newOnly);
    Cam_->setNewOnly(*p.newOnly);
  }
  if (const auto tray = toTruth(p.tray)) mnuViewTray_->setChecked(*tray);
  if (trayWanted(p.tray)) tray_->setShown(true);
  updateTrayToolTip();
  if (p.onTop) {
    mnuOptOnTop_->setChecked(*p.onTop);
    setTopMost(this, *p.onTop);
  }
  if (!p.originalSize.isEmpty()) {
    if (const auto osize = toTruth(p.originalSize)) mnuViewOSize_->setChecked(!*osize);
    mnuViewOSize_Click();
  }
  layoutWindow();
}

void frmTarvel::Form_QueryUnload() {
  runSteps({
      [this] {
        // Gathered into one atomic write of pref.ini.
        IniFile ini = IniFile::load(prefPath());
        ViewTicks ticks;
        ticks.list = mnuViewList_->isChecked();
        ticks.toolBar = mnuViewTb_->isChecked();
        ticks.gotoBar = mnuViewGoto_->isChecked();
        ticks.newOnly = mnuViewNew_->isChecked();
        ticks.tray = mnuViewTray_->isChecked();
        ticks.originalSize = mnuViewOSize_->isChecked();
        ticks.onTop = mnuOptOnTop_->isChecked();
        ticks.write(ini);
        favorites_.save(ini);
        windowPreferences().write(ini);
        if (wall_) {
          WallPrefs wall;
          wall.open = wall_->isVisible();
          wall.period = wall_->period();
          wall.cams = wall_->cams();
          wall.write(ini);
        }
        fileFolders::write(ini, Dialogs::lastFolder());
        saveOrReport(prefPath(), [&ini] { return ini.save(prefPath()); });
      },
      [this] { Cam_->CleanUp(); },
      [this] { tray_->setShown(false); },
      [this] {
        if (!DiscardListOnExit_)
          saveOrReport(CamListWidget::listFilePath(), [this] { return cList_->SaveFile(); });
      },
  });
}

void frmTarvel::saveOrReport(const QString& path, const std::function<atomicsave::Result()>& save) {
  for (;;) {
    const atomicsave::Result saved = save();
    if (saved) return;
    const QString text = atomicsave::failureText(path, saved);
    if (m_endKind == EndKind::Unattended) {
      std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
      return;
    }
    const int answer = Dialogs::instance().choice(
        this, text, QStringLiteral("Ovisto"), Dialogs::Icon::Critical,
        {QStringLiteral("Retry"), QStringLiteral("Exit Without Saving")});
    if (answer != 0) return;
  }
}

void frmTarvel::endProgram(EndKind kind) {
  if (ended_) return;
  ended_ = true;
  m_endKind = kind;
  Form_QueryUnload();
  // Other windows close with the program, without their own handlers.
  if (manager_) manager_->deleteLater();
  if (internetList_) internetList_->deleteLater();
  Q_EMIT ended();
}

void frmTarvel::closeEvent(QCloseEvent* event) {
  endProgram();
  event->accept();
}

// ---- events of the parts ----

void frmTarvel::setGotoText(const QString& text) { cmbUrl_->setEditText(text); }

void frmTarvel::cList_Click(const QString& name, const QString& url) {
  cmbUrl_->cList_Click(name, url);
}

void frmTarvel::cList_AddFavorite(const QString& name, const QString& url) {
  if (favorites_.add(name, url)) buildFavoritesMenu();
}

void frmTarvel::Cam_ImageChange(const QString& name, const QString& url) {
  cmbUrl_->Cam_ImageChange(name, url);
}

// ---- Options ----

void frmTarvel::mnuOptInt_Click() {
  const bool first = !internetList_;
  if (first) {
    InternetListTargets targets;
    targets.LoadFile = [this](const QString& path) { cList_->LoadFile(path); };
    targets.Preview = [this](const QString& url) {
      Cam_->setUrl(url);
      showFromTray();  // the preview is to be seen: the main window comes up
      Cam_->Refresh();
    };
    internetList_ = new frmInt(std::move(targets), this);
  }
  showOwnedWindow(internetList_, first);
}

void frmTarvel::showOwnedWindow(QWidget* window, bool first) {
  // Owned by the main window (transient for it), and above it when it is.
  setTopMost(window, mnuOptOnTop_->isChecked());
  if (first) {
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
  if (!file.isEmpty()) cList_->LoadFile(file);
}

void frmTarvel::mnuOptReload_Click() { cList_->LoadFile(); }

void frmTarvel::mnuOptExit_Click() { close(); }

void frmTarvel::mnuOptExitWO_Click() {
  const auto answer = Dialogs::instance().message(
      this,
      QStringLiteral("This option allows you to exit and NOT save the Cam List.\r\n\r\n"
                     "Are you sure you want to exit?"),
      QStringLiteral("Exit Without Saving"), Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
  if (answer != Dialogs::Answer::Yes) return;
  DiscardListOnExit_ = true;
  close();
}

void frmTarvel::mnuOptOnTop_Click() {
  mnuOptOnTop_->setChecked(!mnuOptOnTop_->isChecked());
  setTopMost(this, mnuOptOnTop_->isChecked());
  // Windows it owns would otherwise go behind it.
  for (QWidget* owned : {static_cast<QWidget*>(manager_), static_cast<QWidget*>(internetList_)})
    if (owned) setTopMost(owned, mnuOptOnTop_->isChecked());
}

void frmTarvel::mnuViewTray_Click() {
  mnuViewTray_->setChecked(!mnuViewTray_->isChecked());
  tray_->setShown(mnuViewTray_->isChecked());
  updateTrayToolTip();
}

void frmTarvel::updateTrayToolTip() {
  // Ticked, yet no icon to be seen: say why.
  const bool missing = mnuViewTray_->isChecked() && !tray_->isPresent();
  mnuViewTray_->setToolTip(missing ? tr("No system tray is running; the icon appears when one "
                                        "starts")
                                   : QString());
}

void frmTarvel::setTopMost(QWidget* window, bool onTop) {
  if (window->testAttribute(Qt::WA_WState_Created) &&
      window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
    return;
  const bool wasVisible = window->isVisible();
  window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  if (wasVisible) window->show();  // changing the flags hides the window
}

void frmTarvel::showFromTray() {
  show();
  setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void frmTarvel::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Without an icon to bring it back, the window would be lost: minimise as usual.
  if (!mnuViewTray_->isChecked() || !tray_->isPresent()) return;
  // Leave the minimise to finish before hiding; shown again it comes back normal.
  QTimer::singleShot(0, this, [this] {
    if (!isMinimized()) return;
    hide();
    setWindowState(windowState() & ~Qt::WindowMinimized);
  });
}

// ---- View ----

void frmTarvel::mnuViewList_Click() {
  if (mnuViewList_->isChecked()) {
    picAdd_->hide();
    cList_->hide();
    opt_[0]->hide();
    opt_[1]->hide();
    mnuViewList_->setChecked(false);
  } else {
    cList_->show();
    opt_[0]->show();
    opt_[1]->show();
    mnuViewList_->setChecked(true);
    opt_[1]->setChecked(true);
    opt_Click(1);
  }
  layoutWindow();
}

void frmTarvel::mnuViewTb_Click() {
  Cam_->setShowToolBar(!Cam_->ShowToolBar());
  mnuViewTb_->setChecked(Cam_->ShowToolBar());
  layoutWindow();
}

void frmTarvel::mnuViewGoto_Click() {
  const bool show = !mnuViewGoto_->isChecked();
  mnuViewGoto_->setChecked(show);
  cmbUrl_->setVisible(show);
  layoutWindow();
}

void frmTarvel::mnuViewNew_Click() {
  mnuViewNew_->setChecked(!mnuViewNew_->isChecked());
  Cam_->setNewOnly(mnuViewNew_->isChecked());
}

void frmTarvel::mnuViewOSize_Click() {
  mnuViewOSize_->setChecked(!mnuViewOSize_->isChecked());
  Cam_->setOriginalSize(mnuViewOSize_->isChecked());
}

WallWindow* frmTarvel::wall() const { return wall_; }

WallWindow* frmTarvel::wallWindow() {
  if (!wall_) {
    // Made with the cams and period it had when the program last ended.
    const WallPrefs p = WallPrefs::read(IniFile::load(prefPath()), [this](const QString& url) {
      return camName(camaddress::normalizeUrl(url));
    });
    wall_ = new WallWindow(this);
    wall_->setPeriod(p.period.value_or(Cam_->RefreshPeriod()));
    wall_->setNewOnly(Cam_->NewOnly());
    wall_->setCams(p.cams);
    connect(wall_, &WallWindow::openInViewer, this, &frmTarvel::openFromWall);
  }
  return wall_;
}

void frmTarvel::showWall(const QList<WallCam>& cams) {
  WallWindow* wall = wallWindow();
  wall->setCams(cams);
  wall->show();
  wall->raise();
  wall->activateWindow();
}

void frmTarvel::applyWallPreferences() {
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
  for (const Favorite& f : favorites_.compacted()) cams.append({f.name, f.url});
  showWall(cams);
}

void frmTarvel::cList_ShowAsWall(const camdrag::Cams& cams) {
  QList<WallCam> wall;
  for (const auto& [name, url] : cams) wall.append({name, url});
  showWall(wall);
}

void frmTarvel::openFromWall(const QString& url) {
  Cam_->setUrl(url);
  Cam_->Refresh();
  const QString shown = Cam_->Url();
  setGotoText(hasScheme(shown) ? shown : QStringLiteral("http://") + shown);
  showFromTray();
}

void frmTarvel::mnuViewAspect_Click() {
  mnuViewAspect_->setChecked(!mnuViewAspect_->isChecked());
  Cam_->setKeepAspectRatio(mnuViewAspect_->isChecked());
}

void frmTarvel::mnuViewFull_Click() {
  const bool full = !mnuViewFull_->isChecked();
  mnuViewFull_->setChecked(full);
  actLeaveFull_->setEnabled(full);
  menuBar()->setVisible(!full);
  if (full) {
    stateBeforeFull_ = windowState() & ~Qt::WindowFullScreen;
    setWindowState(windowState() | Qt::WindowFullScreen);
  } else {
    setWindowState(stateBeforeFull_);
  }
  layoutWindow();
}

void frmTarvel::opt_Click(int index) {
  if (index == 1) {
    picAdd_->hide();
    cList_->show();
  } else {
    picAdd_->Reset();
    picAdd_->show();
    cList_->hide();
  }
}

bool frmTarvel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == central_ && event->type() == QEvent::Resize) layoutWindow();
  if (watched->objectName() == QLatin1String("lbl_3") &&
      event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    lbl_Click(3);
  return QMainWindow::eventFilter(watched, event);
}

void frmTarvel::layoutWindow() {
  if (isMinimized()) return;
  if (mnuViewFull_ && mnuViewFull_->isChecked()) {
    // The viewer alone, over everything else.
    central_->setMinimumWidth(0);
    Cam_->setGeometry(central_->rect());
    Cam_->raise();
    splList_->hide();
    return;
  }
  mainlayout::Input in;
  in.width = central_->width() * mainlayout::kTwipsPerPixel + mainlayout::kFrameWidth;
  in.height = central_->height() * mainlayout::kTwipsPerPixel + mainlayout::kFrameHeight;
  in.listShown = mnuViewList_->isChecked();
  in.gotoShown = mnuViewGoto_->isChecked();
  in.toolBarShown = mnuViewTb_->isChecked();
  in.listWidth = listWidth_;
  const mainlayout::Result r = mainlayout::place(in);
  splList_->setVisible(in.listShown);
  splList_->setGeometry(toPixels(r.splitter));
  central_->setMinimumWidth(r.minWidth > 0 ? toPixels(r.minWidth - mainlayout::kFrameWidth) : 0);
  Cam_->setGeometry(toPixels(r.viewer));
  cmbUrl_->setGeometry(toPixels(r.gotoBar));
  cList_->setGeometry(toPixels(r.list));
  picAdd_->setFixedSize(toPixels(r.list).size());
  picAdd_->move(0, 0);
  opt_[0]->setGeometry(toPixels(r.tabAdd));
  opt_[1]->setGeometry(toPixels(r.tabList));
}

// ---- Favorites ----

void frmTarvel::mnuFavGo_Click(int index) {
  if (index < 0 || index >= mnuFavGo_.size()) return;
  Cam_->setUrl(mnuFavGo_[index]->data().toString());
  Cam_->Refresh();
  const QString url = Cam_->Url();
  setGotoText(hasScheme(url) ? url : QStringLiteral("http://") + url);
}

void frmTarvel::mnuFavMan_Click() {
  if (manager_) {
    showOwnedWindow(manager_, false);
    return;
  }
  manager_ = new frmMan(favorites_.compacted(), this);
  connect(manager_, &frmMan::accepted, this, [this](const QList<Favorite>& rows) {
    favorites_.rebuild(rows);
    buildFavoritesMenu();
  });
  showOwnedWindow(manager_, true);
}

// ---- Help ----

void frmTarvel::mnuHelpAb_Click() {
  frmWhat about(this);
  connect(&about, &frmWhat::linkRequested, this, [this](const QString& url) { openUrl_(url); });
  setTopMost(&about, mnuOptOnTop_->isChecked());
  about.exec();
}

void frmTarvel::mnuHelpH_Click() {
  openUrl_(BuildInfo::website() + QStringLiteral("/ovisto/help.html"));
}

void frmTarvel::lbl_Click(int index) {
  if (index == 3) openUrl_(BuildInfo::website() + QStringLiteral("/ovisto/http.html"));
}
