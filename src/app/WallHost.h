#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "wall/WallPrefs.h"

class AlertCenter;
class IniFile;
class QWidget;
class WallWindow;
class WebCam;

// The main window's wall: made on first use with the cams, period and place it
// had when the program last ended, and stored again at the end.
class WallHost : public QObject {
  Q_OBJECT
 public:
  // nameOf gives the name the cam list or the favorites know a URL field by;
  // a cam without one is not brought back.
  WallHost(QWidget* owner, WebCam* viewer, const IniFile& stored,
           std::function<QString(const QString& url)> nameOf);

  WallWindow* window() const;

  // Opens the wall again when it was open at the last end.
  void restore();
  void show();
  void show(const QList<WallCam>& cams);
  // Nothing is stored for a wall that was never made.
  void store(IniFile& ini) const;
  // Tiles of alerting cams get their border.
  void setAlerts(AlertCenter* alerts) { m_alerts = alerts; }

 Q_SIGNALS:
  void openInViewer(const QString& url);
  // The wall has just been made, before its first tiles.
  void made(WallWindow* wall);

 private:
  WallWindow* make();

  QWidget* m_owner;
  WebCam* m_viewer;
  const IniFile& m_stored;
  std::function<QString(const QString&)> m_nameOf;
  QPointer<WallWindow> m_wall;
  AlertCenter* m_alerts = nullptr;
};
