#pragma once

#include <QObject>

class QAction;
class QWidget;
class TrayIcon;

// Keeps the main window within reach through the tray icon: the icon follows
// its menu tick, and a minimised window goes to the tray while an icon is
// there to bring it back.
class TrayHost : public QObject {
  Q_OBJECT
 public:
  TrayHost(QWidget* window, QAction* tick);

  TrayIcon* icon() const { return m_icon; }
  // The stored tick asks for the icon: shown now, whatever the tick was.
  void showIcon();
  void removeIcon();
  // Shown, not minimised, in front.
  void showWindow();

 Q_SIGNALS:
  void exitRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateToolTip();
  // Minimising hides the window only while an icon can bring it back.
  bool minimisesToTray() const;

  QWidget* m_window;
  QAction* m_tick;
  TrayIcon* m_icon;
};
