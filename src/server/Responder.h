#pragma once

#include <QByteArray>
#include <memory>

#include "server/DirectoryStore.h"
#include "server/ReplyCache.h"
#include "server/Request.h"

// Answers the queries one serving thread receives: category and newest from
// the cache, searches and other categories from its own connection.
class Responder {
 public:
  Responder(const ReplyCache& cache, StoreOptions store);
  ~Responder();

  QByteArray answer(const request::Query& query);
  void closeStore() { m_store.reset(); }

 private:
  QByteArray fromStore(const request::Query& query);

  const ReplyCache& m_cache;
  StoreOptions m_options;
  std::unique_ptr<DirectoryStore> m_store;
  std::shared_ptr<const ReplySet> m_set;
  quint64 m_generation = ~quint64(0);
};
