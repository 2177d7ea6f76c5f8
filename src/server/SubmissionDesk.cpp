#include "server/SubmissionDesk.h"

#include <unistd.h>

#include <QDateTime>
#include <QTcpSocket>

#include "common/Cp1252.h"
#include "server/DirectoryStore.h"
#include "server/Log.h"
#include "server/PictureCheck.h"
#include "server/Reply.h"
#include "server/SubmissionRules.h"

namespace {
const QString kUnavailable = QStringLiteral("Sorry: the directory cannot take cams just now.");
}

SubmissionDesk::SubmissionDesk(StoreFn store, PictureCheck& check, QString trustedProxy,
                               QObject* parent)
    : QObject(parent),
      m_store(std::move(store)),
      m_check(check),
      m_trustedProxy(std::move(trustedProxy)) {}

void SubmissionDesk::take(int fd, const request::Query& query, const QString& peer) {
  // Behind a reverse proxy the sender is the one it names.
  const QString address =
      !m_trustedProxy.isEmpty() && peer == m_trustedProxy && !query.realIp.isEmpty()
          ? QString::fromLatin1(query.realIp)
          : peer;
  QString refusal;
  try {
    refusal = screen(query, address);
  } catch (const StoreError& e) {
    qCWarning(lcServer, "submission not screened: %s", e.what());
    return finish(fd, 503, kUnavailable);
  }
  if (!refusal.isEmpty()) {
    const bool tooMany = refusal.startsWith(QLatin1String("too many"));
    return finish(fd, tooMany ? 429 : 400, QStringLiteral("Refused: ") + refusal + '.');
  }
  const CamRecord cam = query.cam;
  m_check.check(cam.url, [this, fd, cam, address](const QString& why) {
    if (!why.isEmpty()) return finish(fd, 400, QStringLiteral("Refused: ") + why + '.');
    DirectoryStore* store = m_store();
    try {
      if (!store) return finish(fd, 503, kUnavailable);
      if (!store->addPending({0, cam, address, QDateTime::currentSecsSinceEpoch()}))
        return finish(
            fd, 400, QStringLiteral("Refused: the cam is already listed or waiting for approval."));
    } catch (const StoreError& e) {
      qCWarning(lcServer, "submission not stored: %s", e.what());
      return finish(fd, 503, kUnavailable);
    }
    finish(fd, 200, QStringLiteral("Thank you: the cam waits for approval."));
  });
}

QString SubmissionDesk::screen(const request::Query& query, const QString& address) {
  DirectoryStore* store = m_store();
  if (!store) throw StoreError(kUnavailable);
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  if (store->attemptsSince(address, now - 3600) >= submissionrules::kPerHour)
    return QStringLiteral("too many submissions from your address; try again in an hour");
  store->recordAttempt(address, now);
  if (QString r = submissionrules::refusal(query.cam); !r.isEmpty()) return r;
  if (store->isKnown(query.cam.url))
    return QStringLiteral("the cam is already listed or waiting for approval");
  return QString();
}

void SubmissionDesk::finish(int fd, int status, const QString& line) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(fd)) {
    ::close(fd);
    delete socket;
    return;
  }
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
  socket->write(reply::text(status, cp1252::encode(line)));
  socket->disconnectFromHost();
}
