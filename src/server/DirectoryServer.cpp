#include "server/DirectoryServer.h"

#include <unistd.h>

#include <QThread>
#include <cstdio>

#include "server/HttpWorker.h"
#include "server/PictureCheck.h"
#include "server/Responder.h"
#include "server/SubmissionDesk.h"

namespace {

void note(const QString& text) {
  std::fprintf(stderr, "ovisto-directory: %s\n", qPrintable(text));
  std::fflush(stderr);
}

}  // namespace

DirectoryServer::DirectoryServer(ServeOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
  connect(&m_tick, &QTimer::timeout, this, &DirectoryServer::tick);
}

DirectoryServer::~DirectoryServer() {
  for (auto& w : m_workers) w->stop();
  m_workers.clear();
  m_responders.clear();
  m_check.reset();
  m_desk.reset();
}

bool DirectoryServer::start(QString* error) {
  try {
    m_store = openStore({m_options.db, QStringLiteral("main-0"), false, true});
    m_version = m_store->publishedVersion();
    m_cache.publish(ReplySet::build(*m_store));
    subscribe();
  } catch (const StoreError& e) {
    *error = e.message();
    return false;
  }

  auto* check = new FetchPictureCheck(m_options.checkTimeoutMs);
  m_check.reset(check);
  m_desk = std::make_unique<SubmissionDesk>([this] { return m_store.get(); }, *check,
                                            m_options.trustedProxy);

  const int threads = m_options.threads > 0 ? m_options.threads : QThread::idealThreadCount();
  quint16 port = m_options.port;
  for (int i = 0; i < threads; ++i) {
    // The first socket settles the port when 0 was asked for.
    const int fd = listenOn(m_options.host, port, error);
    if (fd < 0) {
      *error =
          QStringLiteral("cannot listen on %1:%2: %3").arg(m_options.host).arg(port).arg(*error);
      return false;
    }
    port = localPort(fd);
    StoreOptions reader{m_options.db, QStringLiteral("worker-%1").arg(i), false, false};
    m_responders.push_back(std::make_unique<Responder>(m_cache, reader));
    SubmissionDesk* desk = m_desk.get();
    auto handOff = [desk](int sock, request::Query query, QString peer) {
      QMetaObject::invokeMethod(
          desk, [desk, sock, query = std::move(query), peer] { desk->take(sock, query, peer); },
          Qt::QueuedConnection);
    };
    HttpWorker::Options wo;
    wo.requestTimeoutMs = m_options.requestTimeoutMs;
    m_workers.push_back(std::make_unique<HttpWorker>(fd, *m_responders.back(), handOff, wo));
  }
  m_port = port;
  for (auto& w : m_workers) w->start();
  m_tick.start(m_store->backend() == QLatin1String("sqlite") ? 250 : 1000);
  return true;
}

void DirectoryServer::subscribe() {
  m_store->subscribe([this] {
    // Several notices in a row make one rebuild.
    if (!m_notified) QTimer::singleShot(0, this, &DirectoryServer::refresh);
    m_notified = true;
  });
}

void DirectoryServer::tick() {
  if (!m_store && !connectStore()) return;
  try {
    if (m_store->publishedVersion() != m_version) refresh();
  } catch (const StoreError& e) {
    dropStore(e.message());
  }
}

void DirectoryServer::refresh() {
  m_notified = false;
  if (!m_store) return;
  try {
    const qint64 version = m_store->publishedVersion();
    m_cache.publish(ReplySet::build(*m_store));
    m_version = version;
  } catch (const StoreError& e) {
    dropStore(e.message());
  }
}

// Until the database is back the cached replies go on being served.
bool DirectoryServer::connectStore() {
  try {
    m_store =
        openStore({m_options.db, QStringLiteral("main-%1").arg(++m_connections), false, false});
    subscribe();
    note(QStringLiteral("database connection is back"));
    refresh();
    return m_store != nullptr;
  } catch (const StoreError&) {
    m_store.reset();
    return false;
  }
}

void DirectoryServer::dropStore(const QString& why) {
  if (m_store && m_store->backend() == QLatin1String("sqlite")) return;  // a busy file; try again
  note(QStringLiteral("lost the database (%1); retrying").arg(why));
  m_store.reset();
}
