#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <functional>

#include "alerts/Alert.h"
#include "alerts/AlertFiles.h"
#include "alerts/AlertSettings.h"
#include "alerts/DesktopNotifier.h"

class CamAlerts;
class CamFeed;
class IniFile;

// The program's alerts: every cam's settings, one CamAlerts per watched cam,
// the log and the desktop notifications. An alert no notification service
// takes comes back by `undelivered`, for the tray or the status line.
class AlertCenter : public QObject {
  Q_OBJECT

 public:
  explicit AlertCenter(DesktopNotifier* notifier, const AlertLog& log = AlertLog(),
                       QObject* parent = nullptr);

  void read(const IniFile& prefs);
  void write(IniFile& prefs) const;

  AlertSettings settingsFor(const QString& urlField) const;
  void setSettings(const AlertSettings& settings);

  // The cam's alerts, made on first use; nullptr while the cam alerts on nothing.
  CamAlerts* cam(const QString& urlField, const QString& camName);

  // Hands the feed's pictures and failures to the alerts of whatever cam it
  // shows at the time; nameOf gives a cam's name by its URL field.
  void follow(const CamFeed* feed, const std::function<QString(const QString&)>& nameOf);

  // A picture that raised an alert (its history key), for the dot on its thumbnail.
  bool isAlertPicture(const QString& pictureKey) const {
    return m_alertPictures.contains(pictureKey);
  }

 Q_SIGNALS:
  void alerted(const Alert& alert);  // logged and on its way to the desktop
  void undelivered(const Alert& alert);
  void openRequested(const Alert& alert);
  void message(const QString& text);

 private:
  void onAlert(const Alert& alert);

  DesktopNotifier* m_notifier;
  AlertLog m_log;
  QList<AlertSettings> m_settings;
  QHash<QString, CamAlerts*> m_cams;
  QSet<QString> m_alertPictures;
  QList<QString> m_alertPictureOrder;
};
