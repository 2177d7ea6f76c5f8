/*
 * Passes cam pictures and failures to one CamAlerts per cam, and passes the alerts these raise to
 * the log, the notifier and the signal's listeners. follow() connects a feed; at each event it
 * takes the feed's current URL field and asks cam() for the matching CamAlerts, whose alerts
 * return through onAlert(). Settings and CamAlerts are both found by URL field, and setSettings()
 * updates the two together.
 */
#include "alerts/AlertCenter.h"

#include "alerts/CamAlerts.h"
#include "common/IniFile.h"
#include "feed/CamFeed.h"
#include "net/FetchError.h"

namespace {
// More than every history of a full wall holds.
constexpr int kRememberedPictures = 64 * 45;
}  // namespace

AlertCenter::AlertCenter(DesktopNotifier* notifier, const AlertLog& log, QObject* parent)
    : QObject(parent), m_notifier(notifier), m_log(log) {
  connect(m_notifier, &DesktopNotifier::undelivered, this,
          [this](const Alert& alert) { Q_EMIT undelivered(alert); });
  connect(m_notifier, &DesktopNotifier::opened, this, &AlertCenter::openRequested);
}

void AlertCenter::read(const IniFile& prefs) {
  m_settings = alertstore::read(prefs);
  // Each entry is already in the list, so setSettings() appends nothing while the loop walks it.
  // The pass is there to update CamAlerts made earlier.
  for (const AlertSettings& s : std::as_const(m_settings)) setSettings(s);
}

void AlertCenter::write(IniFile& prefs) const { alertstore::write(prefs, m_settings); }

AlertSettings AlertCenter::settingsFor(const QString& urlField) const {
  return alertstore::find(m_settings, urlField);
}

void AlertCenter::setSettings(const AlertSettings& settings) {
  bool found = false;
  for (AlertSettings& s : m_settings) {
    if (s.urlField == settings.urlField) {
      s = settings;
      found = true;
    }
  }
  if (!found) m_settings.append(settings);
  // A CamAlerts that exists is kept even when both kinds of alert are now off; it just gets the
  // new settings.
  if (CamAlerts* cam = m_cams.value(settings.urlField)) cam->setSettings(settings);
}

CamAlerts* AlertCenter::cam(const QString& urlField, const QString& camName) {
  if (CamAlerts* known = m_cams.value(urlField)) return known;
  const AlertSettings settings = settingsFor(urlField);
  // The nullptr is not remembered, so settings are looked up again at the next event and alerts
  // can begin as soon as they are turned on.
  if (!settings.onChange && !settings.onDown) return nullptr;
  auto* cam = new CamAlerts(camName, settings, this);
  connect(cam, &CamAlerts::alert, this, &AlertCenter::onAlert);
  connect(cam, &CamAlerts::message, this, &AlertCenter::message);
  m_cams.insert(urlField, cam);
  // Comes after the connects, so that a message sent while the mask loads is passed on.
  cam->loadMask();
  return cam;
}

void AlertCenter::follow(const CamFeed* feed,
                         const std::function<QString(const QString&)>& nameOf) {
  // Captures by value because it outlives this call. The feed is also the sender, so the
  // connections end with it and the pointer is not used afterwards.
  const auto camOf = [this, feed, nameOf] {
    const QString url = feed->urlField();
    return cam(url, nameOf ? nameOf(url) : url);
  };
  connect(feed, &CamFeed::picture, this, [camOf](const FeedPicture& p) {
    if (CamAlerts* c = camOf()) c->take(p);
  });
  connect(feed, &CamFeed::failed, this, [camOf](const FetchError& e) {
    if (CamAlerts* c = camOf()) c->take(e);
  });
}

void AlertCenter::onAlert(const Alert& alert) {
  // The set answers lookups and the list keeps the order of arrival. The limit is 64 * 45 = 2880
  // keys, so one more drops the oldest.
  if (!alert.pictureKey.isEmpty() && alert.kind == Alert::Kind::Change) {
    m_alertPictures.insert(alert.pictureKey);
    m_alertPictureOrder.append(alert.pictureKey);
    while (m_alertPictureOrder.size() > kRememberedPictures)
      m_alertPictures.remove(m_alertPictureOrder.takeFirst());
  }
  // A failed log write is reported, but the alert still goes to the desktop.
  const atomicsave::Result logged = m_log.append(alert);
  if (!logged) Q_EMIT message(atomicsave::failureText(m_log.path(), logged));
  m_notifier->notify(alert);
  Q_EMIT alerted(alert);
}
