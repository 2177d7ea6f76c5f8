#pragma once

#include <QByteArray>
#include <memory>
#include <optional>

#include "server/ReplyCache.h"
#include "server/Request.h"

class StoreReplyCache;

// Answers what one serving thread can answer without the database: errors,
// the menu categories and the newest cams, and replies the store pool made
// earlier for the same data.
class Responder {
 public:
  Responder(const ReplyCache& cache, StoreReplyCache& storeReplies);

  // Nothing when the store pool must be asked.
  std::optional<QByteArray> cached(const request::Query& query);
  // The generation of the cached replies the last answer came from.
  quint64 generation() const { return m_generation; }
  // Keeps what the pool made from the data of that generation.
  void keep(const QString& key, quint64 generation, const QByteArray& reply);

 private:
  const ReplyCache& m_cache;
  StoreReplyCache& m_storeReplies;
  std::shared_ptr<const ReplySet> m_set;
  quint64 m_generation = ~quint64(0);
};
