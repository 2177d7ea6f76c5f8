#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "server/DirectoryStore.h"
#include "server/ReplyCache.h"

class HttpWorker;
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

 private:
  void subscribe();
  void tick();
  void refresh();
  bool connectStore();
  void dropStore(const QString& why);

  ServeOptions m_options;
  ReplyCache m_cache;
  std::unique_ptr<DirectoryStore> m_store;  // the main thread's connection
  qint64 m_version = -1;
  bool m_notified = false;
  int m_connections = 0;
  std::unique_ptr<SubmissionDesk> m_desk;
  std::unique_ptr<PictureCheck> m_check;
  std::vector<std::unique_ptr<Responder>> m_responders;
  std::vector<std::unique_ptr<HttpWorker>> m_workers;
  QTimer m_tick;
  quint16 m_port = 0;
};
