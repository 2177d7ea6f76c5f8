#pragma once

#include <QObject>
#include <functional>

class AlertCenter;
class QMenu;
class Session;
class TrayHost;
class TrayMessages;
class WebCam;
struct Alert;

// Alerts as the main window offers them: "Alerts for This Cam..." in the
// Options menu, the viewer's feed watched, and an alert that no desktop
// notification took shown by the tray, else on the status line.
class AlertsHost : public QObject {
  Q_OBJECT
 public:
  AlertsHost(WebCam* cam, QMenu* optionsMenu, Session& session, TrayHost* tray,
             std::function<QString(const QString&)> nameOf, QWidget* window);

  AlertCenter* center() const { return m_center; }
  // Where an alert goes that no desktop notification took: the tray icon's
  // balloon unless set; with nowhere to show it, the status line.
  void setTrayMessages(TrayMessages* messages) { m_messages = messages; }
  // The cams' settings from the run's settings.
  void load();

 Q_SIGNALS:
  // Open this cam in the viewer.
  void openRequested(const QString& urlField);

 private:
  void mnuOptAlerts_Click();
  void tellAlert(const Alert& alert);
  void tellStatus(const QString& text);

  WebCam* m_cam;
  Session& m_session;
  TrayHost* m_tray;
  TrayMessages* m_messages;
  std::function<QString(const QString&)> m_nameOf;
  QWidget* m_window;
  AlertCenter* m_center;
};
