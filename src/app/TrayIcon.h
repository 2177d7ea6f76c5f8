#pragma once

#include <QObject>
#include <memory>
#include <optional>

#include "app/TrayMessages.h"

class QMenu;
class QSystemTrayIcon;
class QTimer;

// The icon in the notification area. A left click or a double click asks for
// the main window; its context menu has Show and Exit. Wanted while no
// notification area runs, it keeps looking and appears once one starts.
class TrayIcon : public QObject, public TrayMessages {
  Q_OBJECT
 public:
  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  void setShown(bool shown);
  bool isShown() const { return m_shown; }
  // True while an icon really sits in a notification area, so a hidden
  // window can be brought back through it.
  bool isPresent() const { return m_present; }

  // A balloon from the icon; false when there is no icon to show it.
  bool showMessage(const QString& title, const QString& text) override;

  // The icon's context menu ("mnuTray": "mnuTrayShow", "mnuTrayExit").
  QMenu* contextMenu() const { return m_menu.get(); }

  // Tests stand in for a desktop with (true) or without (false) a
  // notification area; nothing asks the desktop.
  static void overrideAvailability(std::optional<bool> available);

 Q_SIGNALS:
  void showWindowRequested();
  void exitRequested();
  void presenceChanged(bool present);

 private:
  void update();

  std::unique_ptr<QMenu> m_menu;
  QSystemTrayIcon* m_icon = nullptr;
  QTimer* m_watch;
  bool m_shown = false;
  bool m_present = false;
};
