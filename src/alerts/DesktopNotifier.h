#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>

#include "alerts/Alert.h"

class QDBusPendingCallWatcher;

// Shows alerts as desktop notifications through org.freedesktop.Notifications
// on a bus (the session bus in the program). Every call is asynchronous with a
// 2 s limit, so a service that hangs never holds the caller's thread; an alert
// that no service took is handed back by `undelivered`.
class DesktopNotifier : public QObject {
  Q_OBJECT

 public:
  enum class Failure { NoBus, NoService, TimedOut, Refused };

  static constexpr int kCallLimitMs = 2000;
  static constexpr int kImageSide = 128;  // the attached picture fits this square

  explicit DesktopNotifier(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                           QObject* parent = nullptr);

  void notify(const Alert& alert);
  // Calls sent and not yet answered or timed out.
  int pending() const { return m_pending; }

  // The notification's body: what happened and when.
  static QString bodyOf(const Alert& alert);

 Q_SIGNALS:
  void delivered(const Alert& alert);
  void undelivered(const Alert& alert, DesktopNotifier::Failure why);
  // The user chose the notification itself (its default action).
  void opened(const Alert& alert);

 private Q_SLOTS:
  void onActionInvoked(uint id, const QString& action);
  void onClosed(uint id, uint reason);

 private:
  void onReply(QDBusPendingCallWatcher* watcher, const Alert& alert);

  QDBusConnection m_bus;
  QHash<uint, Alert> m_shown;  // notifications whose action may still come
  QList<uint> m_order;         // oldest first, to bound m_shown
  int m_pending = 0;
};
