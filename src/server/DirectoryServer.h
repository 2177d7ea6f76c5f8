#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "server/DirectoryStore.h"
#include "server/Metrics.h"
#include "server/ReplyCache.h"
#include "server/StorePool.h"

class HttpWorker;
class OperatorDesk;
class PictureCheck;
class Responder;
class SubmissionDesk;

struct ServeOptions {
  QString db;
  QString host = QStringLiteral("127.0.0.1");
  quint16 port = 8080;
  int threads = 0;  // 0: one per core
  int requestTimeoutMs = 10000;
  int checkTimeoutMs = 10000;
  QString trustedProxy;  // whose X-Real-IP names the sender
  QString metricsHost;   // /healthz and /metrics; none when empty
  quint16 metricsPort = 0;
  bool allowPrivate = false;     // the picture check may fetch from private networks
  bool createIfMissing = false;  // an empty database on first start
  int storeThreads = 4;          // searches and other database replies
  int maxConnections = 16384;    // open at once; past this the oldest idle one closes
  bool accessLog = true;
  QString operatorHost;  // the moderation page; none when empty
  quint16 operatorPort = 0;
  QString operatorToken;  // the file with the token that opens it
};

// The serve command: the serving threads, the reply cache kept in step with
// the database, and the submission desk.
class DirectoryServer : public QObject {
  Q_OBJECT
 public:
  explicit DirectoryServer(ServeOptions options, QObject* parent = nullptr);
  ~DirectoryServer() override;

  // Opens the database, fills the cache and starts listening; false with a
  // message when any of it fails.
  bool start(QString* error);
  quint16 port() const { return m_port; }
  quint16 metricsPort() const { return m_metricsPort; }
  quint16 operatorPort() const;

 private:
  void subscribe();
  void onNotice();
  void tick();
  void refresh();
  bool listen(QString* error);
  bool connectStore();
  void dropStore(const QString& why);

  ServeOptions m_options;
  Metrics m_metrics;
  ReplyCache m_cache;
  StoreReplyCache m_storeReplies;
  std::unique_ptr<StorePool> m_pool;
  std::unique_ptr<DirectoryStore> m_store;     // the main thread's connection
  std::unique_ptr<DirectoryStore> m_listener;  // for the change notices only
  qint64 m_version = -1;
  bool m_notified = false;
  bool m_pollSawChange = false;  // a change the poll found, waiting a tick for its notice
  int m_connections = 0;
  std::unique_ptr<SubmissionDesk> m_desk;
  std::unique_ptr<PictureCheck> m_check;
  std::unique_ptr<OperatorDesk> m_operator;
  std::vector<std::unique_ptr<Responder>> m_responders;
  std::vector<std::unique_ptr<HttpWorker>> m_workers;
  QTimer m_tick;
  quint16 m_port = 0;
  quint16 m_metricsPort = 0;
  int m_ticks = 0;
};
