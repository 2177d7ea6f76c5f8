#pragma once

#include <QObject>
#include <optional>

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
  bool isShown() const { return m_shown; }
  // True while an icon really sits in a notification area, so a hidden
  // window can be brought back through it.
  bool isPresent() const;

  // Tests stand in for a desktop with (true) or without (false) a
  // notification area; nothing asks the desktop.
  static void overrideAvailability(std::optional<bool> available);

 Q_SIGNALS:
  void showWindowRequested();

 private:
  QSystemTrayIcon* m_icon = nullptr;
  bool m_shown = false;
};
