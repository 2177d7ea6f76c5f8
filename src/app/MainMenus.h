#pragma once

#include <QList>
#include <QObject>
#include <functional>

#include "app/Favorites.h"
#include "app/Language.h"
#include "app/Preferences.h"

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

// The main window's menu bar and its commands. Each command is one QAction
// named after the menu item; ticked ones report through toggled(bool), so the
// tick is the state and the window only follows it.
class MainMenus : public QObject {
  Q_OBJECT
 public:
  explicit MainMenus(QMainWindow* window);

  // Options
  QAction* internetList;
  QAction* importList;
  QAction* reloadList;
  QAction* exit;
  QAction* exitWithoutSaving;
  QAction* alwaysOnTop;  // ticked
  QAction* trayIcon;     // ticked

  // Favorites
  QAction* manageFavorites;
  QAction* favoritesAsWall;

  // View, all ticked but the wall
  QAction* showList;
  QAction* showToolBar;
  QAction* showGotoBar;
  QAction* newImagesOnly;
  QAction* originalSize;
  QAction* keepAspect;
  QAction* wall;
  QAction* fullScreen;
  QAction* leaveFullScreen;  // Escape, only while full screen

  // Help
  QAction* about;
  QAction* onlineHelp;

  QMenu* optionsMenu;
  QMenu* favoritesMenu;
  QMenu* viewMenu;
  QMenu* helpMenu;

  // One item per favorite after the fixed ones; a hidden item stays hidden.
  void setFavorites(const QList<Favorites::Item>& items);
  const QList<QAction*>& favoriteItems() const { return m_favoriteItems; }

  // The language file's captions for these menus and for the buttons and
  // labels among controls; windows the main window owns keep theirs.
  void applyCaptions(const QList<Caption>& captions, QWidget* controls);

  // The view settings as ticks at start, and the ticks that shutdown stores.
  void applyTicks(const ViewPrefs& prefs);
  ViewTicks ticks() const;

  // Keys for the viewer's toolbar commands: run(button, item) runs one.
  void addViewerCommands(QWidget* window, const std::function<void(int button, int item)>& run);

 Q_SIGNALS:
  void favoriteChosen(int index);

 private:
  QMenuBar* m_bar;
  QList<QAction*> m_favoriteItems;
};
