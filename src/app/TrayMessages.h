#pragma once

#include <QString>

// Where a short message can pop up when the desktop's notifications cannot
// take it: the tray icon's balloon.
class TrayMessages {
 public:
  virtual ~TrayMessages() = default;
  // False when there is nowhere to show it (no icon in a notification area).
  virtual bool showMessage(const QString& title, const QString& text) = 0;

 protected:
  TrayMessages() = default;
  TrayMessages(const TrayMessages&) = default;
  TrayMessages& operator=(const TrayMessages&) = default;
};
