#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/DirectoryStore.h"
#include "server/Metrics.h"
#include "server/Request.h"

// Replies made from the database, kept until the published cams change.
// Bounded by the memory its entries take: past its limit it starts again
// empty.
class StoreReplyCache {
 public:
  explicit StoreReplyCache(qsizetype maxBytes = 32 << 20) : m_maxBytes(maxBytes) {}
  // Empty when nothing is held for the key at this generation.
  QByteArray find(const QString& key, quint64 generation);
  void keep(const QString& key, quint64 generation, const QByteArray& reply);

 private:
  std::mutex m_mutex;
  quint64 m_generation = 0;
  QHash<QString, QByteArray> m_replies;
  qsizetype m_bytes = 0;
  qsizetype m_maxBytes;
};

// The threads that ask the database: searches and the categories outside
// the menu. They run apart from the serving loops, so a slow search never
// holds back a reply from the cache, and their queue is bounded.
class StorePool {
 public:
  using Done = std::function<void(QByteArray reply)>;
  StorePool(StoreOptions store, int threads, int maxQueued, Metrics& metrics);
  ~StorePool();

  // The cache key of a query the pool answers ("q:" and the words, or "cat:").
  static QString key(const request::Query& query);

  // False when the queue is full. done runs on a pool thread. Queries with
  // the same key, while one is queued or running, share its one answer.
  bool submit(const QString& key, request::Query query, Done done);
  void stop();  // drops what is queued and waits for the threads

  qsizetype queued() const;

 private:
  struct Job {
    QString key;
    request::Query query;
  };
  void run(int index);

  StoreOptions m_options;
  int m_maxQueued;
  Metrics& m_metrics;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Job> m_jobs;
  QHash<QString, std::vector<Done>> m_waiting;  // by key, for each job queued or running
  std::vector<std::thread> m_threads;
  bool m_stop = false;
};

// One thread's way to the database: reconnects after a failure, but not more
// than once a second, so a broken database is not flooded with connections.
class StoreAnswers {
 public:
  StoreAnswers(StoreOptions options, Metrics& metrics);
  QByteArray answer(const request::Query& query);

 private:
  QByteArray page(const request::Query& query);
  // The reply from an open connection; throws StoreError.
  QByteArray fromStore(const request::Query& query);
  StoreOptions m_options;
  std::unique_ptr<DirectoryStore> m_store;
  Metrics& m_metrics;
  qint64 m_retryAt = 0;
};
