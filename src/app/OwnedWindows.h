#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>

#include "app/Favorites.h"
#include "directory/InternetListWindow.h"

class FavoritesDialog;
class IniFile;
class QWidget;

// The windows the main window opens and owns: the Internet List and Manage
// Favorites, each made once and kept while open, and the About box. All of
// them stay above the main window while it is always on top.
class OwnedWindows : public QObject {
  Q_OBJECT
 public:
  OwnedWindows(QWidget* main, InternetListTargets internetList,
               std::function<void(const QString& url)> openUrl);

  void openInternetList();
  // Section INTERNET: the Internet List's size, WIDTH and HEIGHT in pixels.
  void restore(const IniFile& ini);
  void store(IniFile& ini) const;
  void manageFavorites(const QList<Favorite>& favorites);
  void showAbout();

  // The main window and the windows it owns.
  void setOnTop(bool onTop);
  bool onTop() const { return m_onTop; }
  // They end with the program, without their own handlers.
  void closeAll();

  // Makes a window topmost or not, keeping it shown.
  static void setTopMost(QWidget* window, bool onTop);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  void favoritesEdited(const QList<Favorite>& favorites);

 private:
  // The first time, centred on the main window.
  void showOwned(QWidget* window, bool first);

  QWidget* m_main;
  InternetListTargets m_internetListTargets;
  std::function<void(const QString&)> m_openUrl;
  QPointer<FavoritesDialog> m_manager;
  QPointer<InternetListWindow> m_internetList;
  bool m_onTop = false;
  QSize m_internetListSize;  // as the user left it; empty for the designed one
};
