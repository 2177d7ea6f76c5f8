#pragma once

#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <memory>
#include <optional>

#include "app/MainWindow.h"

// The main window as the program starts it: loaded, shown and on screen.
inline void startMainWindow(std::unique_ptr<MainWindow>& window) {
  window = std::make_unique<MainWindow>();
  window->Form_Load(std::nullopt);
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// A menu item by object name; a test that names a missing one is wrong itself.
inline QAction* menuAction(const MainWindow& window, const char* name) {
  auto* a = window.menuBar()->findChild<QAction*>(QString::fromLatin1(name));
  if (!a) qFatal("no action %s", name);
  return a;
}
