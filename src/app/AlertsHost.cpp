/*
 * Connects the alert center to the viewer, the Options menu, the tray and the session's settings.
 * The center follows the viewer's feed and reports back by signals: an alert marks its thumbnail,
 * a request to open one raises the window and shows the picture or cam, and an undelivered one
 * goes to tellAlert. The menu item edits the settings of the cam in view, which are written to the
 * session and saved when the dialog is accepted.
 */
#include "app/AlertsHost.h"

#include <QAction>
#include <QDBusConnection>
#include <QMenu>

#include "alerts/AlertCenter.h"
#include "alerts/AlertDialog.h"
#include "app/Session.h"
#include "app/TrayHost.h"
#include "app/TrayIcon.h"
#include "camlist/CamEntry.h"
#include "display/ImageView.h"
#include "net/CamUrl.h"
#include "viewer/TextStrip.h"
#include "viewer/WebCam.h"

// tray must not be null: its icon is fetched here as the first place for undelivered alerts. The
// host is a child of window.
AlertsHost::AlertsHost(WebCam* cam, QMenu* optionsMenu, Session& session, TrayHost* tray,
                       std::function<QString(const QString&)> nameOf, QWidget* window)
    : QObject(window),
      m_cam(cam),
      m_session(session),
      m_tray(tray),
      m_messages(tray->icon()),
      // A cam not in the list is named by its address.
      m_nameOf([nameOf = std::move(nameOf)](const QString& url) {
        const QString name = nameOf(url);
        return name.isEmpty() ? camurl::withScheme(CamEntry::fromUrlField(url).Url) : name;
      }),
      m_window(window),
      m_center(new AlertCenter(new DesktopNotifier(QDBusConnection::sessionBus(), this), AlertLog(),
                               this)) {
  setObjectName(QStringLiteral("alertsHost"));
  auto* item = new QAction(QStringLiteral("&Alerts for This Cam..."), optionsMenu);
  item->setObjectName(QStringLiteral("mnuOptAlerts"));
  optionsMenu->addAction(item);
  connect(item, &QAction::triggered, this, &AlertsHost::mnuOptAlerts_Click);
  m_center->follow(&m_cam->feed(), m_nameOf);
  connect(m_center, &AlertCenter::undelivered, this, &AlertsHost::tellAlert);
  connect(m_center, &AlertCenter::openRequested, this, [this](const Alert& alert) {
    // The window comes up first, since it may be hidden in the tray when the request arrives.
    m_tray->showWindow();
    // Another cam's history is gone once the viewer switches: then the cam alone opens.
    if (m_cam->Url() != alert.urlField)
      Q_EMIT openRequested(alert.urlField);
    else
      m_cam->ShowAlertPicture(alert.pictureKey);
  });
  // The dot on the alerting picture's thumbnail.
  connect(m_center, &AlertCenter::alerted, this, [this](const Alert& alert) {
    // The viewer may have moved to another cam by now, and an alert may carry no picture; neither
    // has a thumbnail to mark.
    if (alert.urlField == m_cam->Url() && !alert.pictureKey.isEmpty())
      m_cam->MarkAlertPicture(alert.pictureKey);
  });
  connect(m_center, &AlertCenter::message, this, &AlertsHost::tellStatus);
}

void AlertsHost::load() { m_center->read(m_session.settings()); }

void AlertsHost::mnuOptAlerts_Click() {
  const QString url = m_cam->Url();
  if (url.isEmpty()) return tellStatus(tr("Choose a cam first."));
  const QString name = m_nameOf(url);
  auto* dialog = new AlertDialog(name.isEmpty() ? url : name, m_center->settingsFor(url), m_window);
  // open() returns at once, so the dialog has to delete itself when closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The mask is drawn over the picture in view.
  dialog->setPicture(m_cam->shownPicture());
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    m_center->setSettings(dialog->settings());
    // Into the run's settings, and kept at once, so a crash does not lose them.
    m_center->write(m_session.settings());
    // If saving fails, the new settings still hold for this run; the status line gives the reason.
    if (const atomicsave::Result saved = m_session.save(); !saved)
      tellStatus(atomicsave::failureText(m_session.path(), saved));
  });
  dialog->open();
}

// A message the tray accepts ends here; otherwise the same text goes to the status line.
void AlertsHost::tellAlert(const Alert& alert) {
  if (m_messages->showMessage(alert.camName, DesktopNotifier::bodyOf(alert))) return;
  tellStatus(alert.camName + QStringLiteral(": ") + DesktopNotifier::bodyOf(alert));
}

void AlertsHost::tellStatus(const QString& text) { m_cam->tellStatus(QStringLiteral("  ") + text); }
