/*
 * Answers a parsed query from memory: errors first, then the published reply set, then the replies
 * kept from the store pool. An empty optional sends the caller to the database.
 */
#include "server/Responder.h"

#include "server/Log.h"
#include "server/Reply.h"
#include "server/SearchWords.h"
#include "server/StorePool.h"

Responder::Responder(const ReplyCache& cache, StoreReplyCache& storeReplies)
    : m_cache(cache), m_storeReplies(storeReplies) {}

std::optional<QByteArray> Responder::cached(const request::Query& query) {
  using Kind = request::Query::Kind;
  if (query.kind == Kind::BadRequest) return reply::text(400, "Bad request");
  if (query.kind == Kind::NotFound) return reply::text(404, "Not found");
  // The number is read before the set. A publish in between leaves a newer set under the older
  // number, and the next query copies again. The starting value of all ones makes the first such
  // query copy.
  if (const quint64 g = m_cache.generation(); g != m_generation) {
    m_set = m_cache.current();
    m_generation = g;
  }
  if (query.kind == Kind::Newest) return m_set->newest;
  if (query.kind == Kind::Category)
    if (const auto it = m_set->categories.constFind(query.category); it != m_set->categories.cend())
      return *it;
  if (query.kind == Kind::Search && searchwords::queryWords(query.text).isEmpty())
    return reply::cams({});
  if (query.kind != Kind::Search && query.kind != Kind::Category && query.kind != Kind::Page &&
      query.kind != Kind::Thumbnail)
    return std::nullopt;
  QByteArray kept = m_storeReplies.find(StorePool::key(query), m_generation);
  // Empty bytes stand for "nothing kept".
  if (kept.isEmpty()) return std::nullopt;
  return kept;
}

void Responder::keep(const QString& key, quint64 generation, const QByteArray& reply) {
  m_storeReplies.keep(key, generation, reply);
}
