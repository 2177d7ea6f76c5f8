/*
 * Gives each submission an immediate one-line answer and leaves the picture for later. take()
 * screens the request against the store, and a cam that passes becomes a Job in m_waiting before
 * finish() answers the sender. startChecks() moves jobs from there into the PictureCheck while
 * m_inFlight is under its limit. Each result comes back through checked(), which stores the cam as
 * pending or refused and logs it, after which another startChecks() is queued. m_waiting and
 * m_inFlight have no lock, so everything here must stay on one thread.
 */
#include "server/SubmissionDesk.h"

#include <unistd.h>

#include <QDateTime>
#include <QTcpSocket>
#include <cstdio>

#include "common/Cp1252.h"
#include "server/AccessLog.h"
#include "server/DirectoryStore.h"
#include "server/Log.h"
#include "server/Metrics.h"
#include "server/PictureCheck.h"
#include "server/Reply.h"
#include "server/SubmissionRules.h"
#include "server/Thumbnail.h"
#include "server/UrlKey.h"

namespace {
const QString kUnavailable = QStringLiteral("Sorry: the directory cannot take cams just now.");
const QString kThanks = QStringLiteral("Thank you: your cam will be checked and reviewed.");
const QString kBusy = QStringLiteral("Busy, try later.");

// Rebuilds a request line for the access log from the parsed fields. Percent-encoding each one
// keeps a '&' or a space inside a name from reading as a separator.
QByteArray submissionLine(const request::Query& query) {
  return accesslog::requestLine(QByteArray("GET /ovisto/?c=") +
                                cp1252::encode(query.cam.category).toPercentEncoding() +
                                "&n=" + cp1252::encode(query.cam.name).toPercentEncoding() +
                                "&a=" + cp1252::encode(query.cam.url).toPercentEncoding());
}
}  // namespace

SubmissionDesk::SubmissionDesk(StoreFn store, PictureCheck& check, QString trustedProxy,
                               Metrics& metrics, QObject* parent)
    : QObject(parent),
      m_store(std::move(store)),
      m_check(check),
      m_trustedProxy(std::move(trustedProxy)),
      m_metrics(metrics) {}

void SubmissionDesk::take(int fd, const request::Query& query, const QString& peer) {
  // Behind a reverse proxy the sender is the one it names.
  const QString address = accesslog::client(peer, query.realIp, m_trustedProxy);
  const QByteArray line = submissionLine(query);
  // Tested ahead of screen(), so a busy answer costs no store access and no attempt. With 15
  // checks running and 1000 jobs waiting a submission still passes, because startChecks() below
  // moves one job out at once.
  if (m_inFlight >= kMaxInFlight && qsizetype(m_waiting.size()) >= kMaxQueued)
    return finish(fd, 503, kBusy, address, line);
  QString refusal;
  try {
    refusal = screen(query, address);
  } catch (const StoreError& e) {
    // A null store also ends here, since screen() throws for it. Nothing has been queued yet.
    qCWarning(lcServer, "submission not screened: %s", e.what());
    m_metrics.storeErrors.fetch_add(1, std::memory_order_relaxed);
    return finish(fd, 503, kUnavailable, address, line);
  }
  if (!refusal.isEmpty()) {
    // The status is chosen from the wording: the allowance text in screen() must go on starting
    // with "too many", or its answer turns from 429 into 400.
    const bool tooMany = refusal.startsWith(QLatin1String("too many"));
    return finish(fd, tooMany ? 429 : 400, QStringLiteral("Refused: ") + refusal + '.', address,
                  line);
  }
  // The job holds its own copies because query is only borrowed for this call. The time is that of
  // submission, however long the job waits.
  m_waiting.push_back({query.cam, address, QDateTime::currentSecsSinceEpoch()});
  finish(fd, 200, kThanks, address, line);
  startChecks();
}

QString SubmissionDesk::screen(const request::Query& query, const QString& address) {
  DirectoryStore* store = m_store();
  if (!store) throw StoreError(kUnavailable);
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // Counted per network: one IPv6 /64 or IPv4 /24 is one sender.
  const QString network = urlkey::network(address);
  // With ten attempts on record in the past hour the eleventh is refused. It returns before
  // recordAttempt(), so retrying while refused does not prolong the wait.
  if (store->attemptsSince(network, now - 3600) >= submissionrules::kPerHour)
    return QStringLiteral("too many submissions from your address; try again in an hour");
  // Recorded ahead of the field and duplicate checks, so a malformed or already known cam uses up
  // allowance too.
  store->recordAttempt(network, now);
  if (QString r = submissionrules::refusal(query.cam); !r.isEmpty()) return r;
  if (store->isKnown(query.cam.url))
    return QStringLiteral("the cam is already listed or waiting for approval");
  return QString();
}

void SubmissionDesk::startChecks() {
  while (m_inFlight < kMaxInFlight && !m_waiting.empty()) {
    const Job job = m_waiting.front();
    m_waiting.pop_front();
    // Raised before check() is called, so the count is right even if the callback should come
    // before check() returns.
    ++m_inFlight;
    // The callback owns a copy of the job but holds the desk as a plain pointer, so the desk must
    // exist for as long as a check can still report.
    m_check.check(job.cam.url, [this, job](const QString& refusal, const QByteArray& picture) {
      --m_inFlight;
      checked(job, refusal, picture);
      // Not from inside the check's own signal.
      QMetaObject::invokeMethod(this, &SubmissionDesk::startChecks, Qt::QueuedConnection);
    });
  }
  m_metrics.checksInFlight.store(m_inFlight);
  m_metrics.checksQueued.store(qint64(m_waiting.size()));
}

void SubmissionDesk::checked(const Job& job, const QString& refusal, const QByteArray& picture) {
  const PendingCam cam{0, job.cam, job.address, job.submittedAt};
  QString outcome = refusal;
  try {
    DirectoryStore* store = m_store();
    if (!store) {
      // The job ends here with just the log line; it is not queued again.
      outcome = QStringLiteral("the database was away");
    } else if (refusal.isEmpty()) {
      // Two submissions of one address can both pass screen() while the first still waits here, as
      // only the store is asked there. The later one is caught now, before any thumbnail work.
      if (!store->addPending(cam))
        outcome = QStringLiteral("the cam became listed or waiting meanwhile");
      else if (const QByteArray small = thumbnail::make(picture); !small.isEmpty())
        store->putThumbnail(cam.cam.url, small);
    } else {
      store->addRefused(cam, refusal);
    }
  } catch (const StoreError& e) {
    m_metrics.storeErrors.fetch_add(1, std::memory_order_relaxed);
    outcome = QStringLiteral("the database failed (%1)").arg(e.message());
  }
  // The arg() overload with several strings replaces all markers in one pass, so a "%20" or "%2"
  // inside the URL is not taken for a marker.
  const QString text = outcome.isEmpty()
                           ? QStringLiteral("ovisto-directory: %1 from %2 waits for approval\n")
                                 .arg(job.cam.url, job.address)
                           : QStringLiteral("ovisto-directory: refused %1 from %2: %3\n")
                                 .arg(job.cam.url, job.address, outcome);
  const QByteArray bytes = accesslog::requestLine(text.toUtf8()) + '\n';
  [[maybe_unused]] const auto n = ::write(2, bytes.constData(), size_t(bytes.size()));
}

void SubmissionDesk::finish(int fd, int status, const QString& line, const QString& client,
                            const QByteArray& requestLine) {
  const QByteArray bytes = reply::text(status, cp1252::encode(line));
  m_metrics.request(Metrics::Route::Submission, status, 0);
  accesslog::write(client, requestLine, status, bytes.size(), 0);
  auto* socket = new QTcpSocket(this);
  // On failure the socket has not taken over the descriptor, so it is closed by hand; on success
  // the socket closes it.
  if (!socket->setSocketDescriptor(fd)) {
    ::close(fd);
    delete socket;
    return;
  }
  // Connected before the write and disconnect, so the socket is deleted however early it ends.
  // Both signals may fire, as a repeated deleteLater() does no harm.
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
  socket->write(bytes);
  // Returns at once; Qt closes the connection after the buffered answer has been written.
  socket->disconnectFromHost();
}
