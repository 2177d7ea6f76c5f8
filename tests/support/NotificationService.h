#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "support/DbusSession.h"

// What a desktop's notification daemon gets: the real calls, over the bus.
class NotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Call {
    QString app, icon, summary, body;
    uint replaces = 0;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
    uint id = 0;  // what the service answered
  };
  QList<Call> calls;
  bool hang = false;  // take calls and never answer

 public Q_SLOTS:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout, const QDBusMessage& message) {
    calls.append(
        {app, icon, summary, body, replaces, actions, hints, timeout, uint(101 + calls.size())});
    if (hang) message.setDelayedReply(true);
    return calls.last().id;
  }
  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

// A private session bus with the service above on it, and a second connection
// for the program under test.
struct NotificationBus {
  DbusSession session;
  NotificationService service;
  QDBusConnection serviceBus{QString()};
  QDBusConnection programBus{QString()};

  // Empty when ready, else why not.
  QString start() {
    if (!session.start()) return session.error();
    serviceBus = QDBusConnection::connectToBus(session.address(), QStringLiteral("service"));
    programBus = QDBusConnection::connectToBus(session.address(), QStringLiteral("program"));
    if (!serviceBus.isConnected() || !programBus.isConnected())
      return QStringLiteral("cannot connect to the private bus");
    if (!serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots) ||
        !setRegistered(true))
      return QStringLiteral("cannot register the notification service");
    return {};
  }
  bool setRegistered(bool on) {
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    return on ? serviceBus.registerService(name) : serviceBus.unregisterService(name);
  }
};
