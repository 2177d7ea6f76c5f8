#pragma once

#include <QObject>

class QSystemTrayIcon;

// The icon in the notification area. A left click or a double click asks for
// the main window. Without a notification area it keeps its state and does
// nothing else.
class TrayIcon : public QObject {
  Q_OBJECT
 public:
  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  void setShown(bool shown);
  bool isShown() const { return shown_; }
  // The icon Qt shows, or nullptr when the desktop has no notification area.
  QSystemTrayIcon* systemIcon() const { return icon_; }

 Q_SIGNALS:
  void showWindowRequested();

 private:
  QSystemTrayIcon* icon_ = nullptr;
  bool shown_ = false;
};
