#pragma once

#include <QList>
#include <QObject>

#include "app/Favorites.h"

class QAction;
class QMainWindow;
class QMenu;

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

 Q_SIGNALS:
  void favoriteChosen(int index);

 private:
  QList<QAction*> m_favoriteItems;
};
