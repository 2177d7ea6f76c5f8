/*
 * Builds the menu bar at construction and gives its menus and actions object names, which
 * applyCaptions() later uses to find them. The checked state of an action is the setting itself:
 * applyTicks() sets it from the stored preferences, ticks() reads it back for storing, and the
 * window reacts to toggled(bool). setFavorites() replaces the variable tail of the Favorites menu,
 * and addViewerCommands() adds keys that have no menu item.
 */
#include "app/MainMenus.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <optional>

#include "viewer/ViewerToolBar.h"

namespace {

// Without ticked the action is a plain command; with it, the action is checkable and starts in
// that state. The state is set before a caller can connect, so no receiver of toggled(bool) hears
// of it.
QAction* item(QMenu* menu, const char* name, const char* caption,
              std::optional<bool> ticked = std::nullopt) {
  QAction* action = menu->addAction(QString::fromLatin1(caption));
  action->setObjectName(QString::fromLatin1(name));
  if (ticked) {
    action->setCheckable(true);
    action->setChecked(*ticked);
  }
  return action;
}

void separator(QMenu* menu, const char* name) {
  menu->addSeparator()->setObjectName(QString::fromLatin1(name));
}

// The name goes on the QMenu, not on the action that opens it, so applyCaptions() has to look for
// menus as well as actions.
QMenu* topMenu(QMainWindow* window, const char* name, const char* caption) {
  QMenu* menu = window->menuBar()->addMenu(QString::fromLatin1(caption));
  menu->setObjectName(QString::fromLatin1(name));
  return menu;
}

// Menu captions treat "&" as a mnemonic; a favorite's name is shown as it is.
QString menuText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

// The order of the calls is the order on screen. MainWindow connects the actions after this
// constructor returns, so the ticks given here are starting states that trigger nothing in the
// window.
MainMenus::MainMenus(QMainWindow* window) : QObject(window), m_bar(window->menuBar()) {
  optionsMenu = topMenu(window, "mnuOpt", "&Options");
  internetList = item(optionsMenu, "mnuOptInt", "&Internet List");
  separator(optionsMenu, "mnuLine43");
  importList = item(optionsMenu, "mnuOptImport", "I&mport List");
  reloadList = item(optionsMenu, "mnuOptReload", "&Reload List");
  separator(optionsMenu, "mnuLine");
  exit = item(optionsMenu, "mnuOptExit", "E&xit");
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  exitWithoutSaving = item(optionsMenu, "mnuOptExitWO", "Exit &Without Saving");
  separator(optionsMenu, "mnuLine22");
  alwaysOnTop = item(optionsMenu, "mnuOptOnTop", "Always on &Top", false);
  trayIcon = item(optionsMenu, "mnuViewTray", "System Tray I&con", true);
  // A QMenu does not show the tooltips of its actions unless this is set.
  optionsMenu->setToolTipsVisible(true);

  favoritesMenu = topMenu(window, "mnuFav", "&Favorites");
  manageFavorites = item(favoritesMenu, "mnuFavMan", "&Manage Favorites");
  favoritesAsWall = item(favoritesMenu, "mnuFavWall", "Favorites as &Wall");
  // Ends the fixed part of the menu; setFavorites() appends its items after this line.
  separator(favoritesMenu, "mnuLine322");

  viewMenu = topMenu(window, "mnuView", "&View");
  showList = item(viewMenu, "mnuViewList", "&List", true);
  showList->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  showToolBar = item(viewMenu, "mnuViewTb", "&Toolbar", true);
  showToolBar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  showGotoBar = item(viewMenu, "mnuViewGoto", "&Goto Bar", true);
  showGotoBar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  separator(viewMenu, "mnuLinek2");
  newImagesOnly = item(viewMenu, "mnuViewNew", "&New Images Only", true);
  newImagesOnly->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  originalSize = item(viewMenu, "mnuViewOSize", "&Original Size", false);
  originalSize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  keepAspect = item(viewMenu, "mnuViewAspect", "Keep &Aspect Ratio", true);
  separator(viewMenu, "mnuLineFull");
  wall = item(viewMenu, "mnuViewWall", "&Wall");
  // Ctrl+W closes a window on every desktop.
  wall->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
  fullScreen = item(viewMenu, "mnuViewFull", "&Full Screen", false);
  fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
  // Also on the window itself, so they work while full screen hides the menu bar.
  window->addActions(viewMenu->actions());
  // Escape is an action of its own, enabled only while Full Screen is ticked, so at other times
  // the key is left to other uses. It merely clears the tick, and the toggled signal does the
  // rest.
  leaveFullScreen = new QAction(window);
  leaveFullScreen->setObjectName(QStringLiteral("actLeaveFull"));
  leaveFullScreen->setShortcut(QKeySequence(Qt::Key_Escape));
  leaveFullScreen->setEnabled(false);
  connect(leaveFullScreen, &QAction::triggered, fullScreen,
          [this] { fullScreen->setChecked(false); });
  connect(fullScreen, &QAction::toggled, leaveFullScreen, &QAction::setEnabled);
  // It is in no menu, so the window has to carry it for the shortcut to work.
  window->addAction(leaveFullScreen);

  helpMenu = topMenu(window, "mnuHelp", "&Help");
  about = item(helpMenu, "mnuHelpAb", "&About");
  separator(helpMenu, "mnuLine32");
  onlineHelp = item(helpMenu, "mnuHelpH", "Online &Help");
}

// Replaces the items of the previous call; deleting an action also takes it out of the menu.
// Hidden favorites get an item and an index too, so the index always matches the position in
// items: with the second of three hidden, the third still sends 2.
void MainMenus::setFavorites(const QList<Favorites::Item>& items) {
  qDeleteAll(m_favoriteItems);
  m_favoriteItems.clear();
  for (int i = 0; i < items.size(); ++i) {
    QAction* action = favoritesMenu->addAction(menuText(items[i].favorite.name));
    action->setObjectName(QStringLiteral("mnuFavGo%1").arg(i));
    // MainWindow::openFavorite() reads the address back from here.
    action->setData(items[i].favorite.url);
    action->setVisible(items[i].visible);
    connect(action, &QAction::triggered, this, [this, i] { Q_EMIT favoriteChosen(i); });
    m_favoriteItems.append(action);
  }
}

// Each target is tried as a menu, an action, a button and a label, in that order, and the first
// match takes the text. A name that matches nothing is skipped, and if a target comes twice the
// later text stays.
void MainMenus::applyCaptions(const QList<Caption>& captions, QWidget* controls) {
  for (const Caption& c : captions) {
    if (auto* menu = m_bar->findChild<QMenu*>(c.target)) {
      menu->setTitle(c.text);
    } else if (auto* action = m_bar->findChild<QAction*>(c.target)) {
      action->setText(c.text);
    } else if (auto* button = controls->findChild<QAbstractButton*>(c.target)) {
      button->setText(c.text);
    } else if (auto* label = controls->findChild<QLabel*>(c.target)) {
      // By default a QLabel guesses whether its text is rich text; this makes markup in a caption
      // appear as plain characters.
      label->setTextFormat(Qt::PlainText);
      label->setText(c.text);
    }
  }
}

// The helper holds run by reference, which lasts only for this call. Each connection therefore
// captures its own copy, because the keys are pressed long after the caller's function object may
// be gone.
void MainMenus::addViewerCommands(QWidget* window,
                                  const std::function<void(int button, int item)>& run) {
  const auto command = [window, &run](const char* name, const QList<QKeySequence>& keys, int button,
                                      int item) {
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window,
                     [run, button, item] { run(button, item); });
    window->addAction(action);
  };
  command("keyRefresh", {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)},
          ViewerToolBar::Refresh, 0);
  command("keyBack", {QKeySequence(Qt::ALT | Qt::Key_Left)}, ViewerToolBar::Back, 0);
  command("keyForward", {QKeySequence(Qt::ALT | Qt::Key_Right)}, ViewerToolBar::Forward, 0);
  // Both save keys go to the same button and differ only in the item, 1 or 2.
  command("keySaveImage", {QKeySequence(Qt::CTRL | Qt::Key_S)}, ViewerToolBar::Save, 1);
  command("keySaveMovie", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, ViewerToolBar::Save, 2);
}

// An unset preference leaves its tick alone, and setChecked() emits toggled only when the state
// changes. Original Size starts unticked, so at start a text that does not read ticks it.
void MainMenus::applyTicks(const ViewPrefs& p) {
  // The parts follow the ticks.
  if (p.list) showList->setChecked(*p.list);
  if (p.toolBar) showToolBar->setChecked(*p.toolBar);
  if (p.gotoBar) showGotoBar->setChecked(*p.gotoBar);
  if (p.newOnly) newImagesOnly->setChecked(*p.newOnly);
  // Unlike Original Size below, a tray text that does not read changes nothing.
  if (const auto tray = toTruth(p.tray)) trayIcon->setChecked(*tray);
  if (p.onTop) alwaysOnTop->setChecked(*p.onTop);
  // A value that does not read flips the tick, as the menu command would.
  if (!p.originalSize.isEmpty())
    originalSize->setChecked(toTruth(p.originalSize).value_or(!originalSize->isChecked()));
}

// Keep Aspect Ratio is missing here because MainWindow::windowPreferences() stores it with the
// window's own settings.
ViewTicks MainMenus::ticks() const {
  ViewTicks t;
  t.list = showList->isChecked();
  t.toolBar = showToolBar->isChecked();
  t.gotoBar = showGotoBar->isChecked();
  t.newOnly = newImagesOnly->isChecked();
  t.tray = trayIcon->isChecked();
  t.originalSize = originalSize->isChecked();
  t.onTop = alwaysOnTop->isChecked();
  return t;
}
