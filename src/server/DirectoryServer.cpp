#include "server/DirectoryServer.h"

#include <malloc.h>
#include <unistd.h>

#include <QThread>
#include <algorithm>
#include <cstdio>

#include "server/HttpWorker.h"
#include "server/OperatorDesk.h"
#include "server/PictureCheck.h"
#include "server/Responder.h"
#include "server/SubmissionDesk.h"
#include "server/ThreadPriority.h"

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
  // The pool's answers go to the workers, so it ends first.
  if (m_pool) m_pool->stop();
  for (auto& w : m_workers) w->stop();
  m_workers.clear();
  m_responders.clear();
  m_operator.reset();
  m_check.reset();
  m_desk.reset();
}

quint16 DirectoryServer::operatorPort() const { return m_operator ? m_operator->port() : 0; }

bool DirectoryServer::start(QString* error) {
  try {
    m_store = openStore({m_options.db, QStringLiteral("main-0"), m_options.createIfMissing, true});
    m_version = m_store->publishedVersion();
    m_cache.publish(ReplySet::build(*m_store));
    subscribe();
  } catch (const StoreError& e) {
    *error = e.message();
    return false;
  }

  auto* check = new FetchPictureCheck(m_options.checkTimeoutMs, m_options.allowPrivate);
  m_check.reset(check);
  m_desk = std::make_unique<SubmissionDesk>([this] { return m_store.get(); }, *check,
                                            m_options.trustedProxy, m_metrics);
  m_pool =
      std::make_unique<StorePool>(StoreOptions{m_options.db, QStringLiteral("store"), false, false},
                                  std::max(1, m_options.storeThreads), 256, m_metrics);
  if (!listen(error)) return false;
  if (!m_options.operatorHost.isEmpty()) {
    QByteArray token;
    if (!operatorToken(m_options.operatorToken, &token, error)) return false;
    m_operator = std::make_unique<OperatorDesk>([this] { return m_store.get(); }, token);
    if (!m_operator->listen(m_options.operatorHost, m_options.operatorPort, error)) {
      *error = QStringLiteral("cannot listen on %1:%2: %3")
                   .arg(m_options.operatorHost)
                   .arg(m_options.operatorPort)
                   .arg(*error);
      return false;
    }
  }
  for (auto& w : m_workers) w->start();
  // This thread runs the picture checks, the submissions and the operator's
  // page; the serving threads, started above, keep their priority.
  threadpriority::background(nullptr);
  m_tick.start(m_store->backend() == QLatin1String("sqlite") ? 250 : 1000);
  return true;
}

bool DirectoryServer::listen(QString* error) {
  const int threads = m_options.threads > 0 ? m_options.threads : QThread::idealThreadCount();
  SubmissionDesk* desk = m_desk.get();
  auto handOff = [desk](int sock, request::Query query, const QString& peer) {
    QMetaObject::invokeMethod(
        desk, [desk, sock, query = std::move(query), peer] { desk->take(sock, query, peer); },
        Qt::QueuedConnection);
  };
  HttpWorker::Options wo;
  wo.requestTimeoutMs = m_options.requestTimeoutMs;
  wo.trustedProxy = m_options.trustedProxy;
  wo.accessLog = m_options.accessLog;
  // Each thread holds its share of the connections the process may have.
  wo.maxConnections = std::max(1, m_options.maxConnections / threads);
  std::vector<int> fds;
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
    fds.push_back(fd);
    m_responders.push_back(std::make_unique<Responder>(m_cache, m_storeReplies));
    m_workers.push_back(
        std::make_unique<HttpWorker>(fd, *m_responders.back(), *m_pool, m_metrics, handOff, wo));
  }
  // SO_REUSEPORT would let a second server share the port unnoticed.
  if (const qint64 other = otherListener(fds); other != 0) {
    *error = QStringLiteral("port %1:%2 is already served by %3")
                 .arg(m_options.host)
                 .arg(port)
                 .arg(other > 0 ? QStringLiteral("pid %1").arg(other)
                                : QStringLiteral("another process"));
    return false;
  }
  m_port = port;
  if (m_options.metricsHost.isEmpty()) return true;
  const int fd = listenOn(m_options.metricsHost, m_options.metricsPort, error);
  if (fd < 0) {
    *error = QStringLiteral("cannot listen on %1:%2: %3")
                 .arg(m_options.metricsHost)
                 .arg(m_options.metricsPort)
                 .arg(*error);
    return false;
  }
  m_metricsPort = localPort(fd);
  HttpWorker::Options so = wo;
  so.service = true;
  so.maxConnections = 256;
  m_responders.push_back(std::make_unique<Responder>(m_cache, m_storeReplies));
  m_workers.push_back(
      std::make_unique<HttpWorker>(fd, *m_responders.back(), *m_pool, m_metrics, handOff, so));
  return true;
}

// The notices come on a connection that does nothing else: a query on a
// listening connection takes an arriving notice in with its own result, and
// the notice then waits unseen until the next one.
void DirectoryServer::subscribe() {
  m_listener.reset();
  std::unique_ptr<DirectoryStore> listener;
  try {
    listener =
        openStore({m_options.db, QStringLiteral("listen-%1").arg(++m_connections), false, false});
  } catch (const StoreError&) {
    return;  // the poll still finds every change
  }
  try {
    if (!listener->subscribe([this] { onNotice(); })) return;
  } catch (const StoreError&) {
    return;
  }
  m_listener = std::move(listener);
}

void DirectoryServer::onNotice() {
  // Several notices in a row make one rebuild.
  if (m_notified) return;
  m_notified = true;
  QTimer::singleShot(0, this, [this] {
    try {
      if (m_store && m_store->publishedVersion() != m_version)
        m_metrics.refreshesByNotice.fetch_add(1, std::memory_order_relaxed);
    } catch (const StoreError&) {
    }
    refresh();
  });
}

void DirectoryServer::tick() {
  // A spike of connections leaves freed memory with the allocator; give it
  // back to the system now and then.
  if (++m_ticks % 20 == 0) malloc_trim(0);
  if (!m_store && !connectStore()) return;
  // No query ever runs on the listening connection, not even to see that it
  // lives: one would take in a notice unseen. When the database drops its
  // connections the main one fails too, and both are made again.
  try {
    if (m_ticks % 4 == 0) m_metrics.pending.store(m_store->pendingCount());
    if (m_store->publishedVersion() != m_version) {
      // With notices the poll is the fallback: a change it sees gets one
      // more tick for its notice, which would otherwise race the poll.
      if (m_listener && !m_pollSawChange) {
        m_pollSawChange = true;
        return;
      }
      m_metrics.refreshesByPoll.fetch_add(1, std::memory_order_relaxed);
      refresh();
    }
  } catch (const StoreError& e) {
    dropStore(e.message());
  }
}

void DirectoryServer::refresh() {
  m_notified = false;
  m_pollSawChange = false;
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
  m_listener.reset();
}
