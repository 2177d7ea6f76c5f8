#include "server/Responder.h"

#include "server/Log.h"
#include "server/Reply.h"
#include "server/SearchWords.h"

Responder::Responder(const ReplyCache& cache, StoreOptions store)
    : m_cache(cache), m_options(std::move(store)) {
  m_options.migrate = false;
}

Responder::~Responder() = default;

QByteArray Responder::answer(const request::Query& query) {
  using Kind = request::Query::Kind;
  if (query.kind == Kind::BadRequest) return reply::text(400, "Bad request");
  if (query.kind == Kind::NotFound) return reply::text(404, "Not found");
  if (const quint64 g = m_cache.generation(); g != m_generation) {
    m_set = m_cache.current();
    m_generation = g;
  }
  if (query.kind == Kind::Newest) return m_set->newest;
  if (query.kind == Kind::Category)
    if (const auto it = m_set->categories.constFind(query.category); it != m_set->categories.cend())
      return *it;
  return fromStore(query);
}

QByteArray Responder::fromStore(const request::Query& query) {
  // A failed connection is dropped and made again for the next query.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (!m_store) m_store = openStore(m_options);
      if (query.kind == request::Query::Kind::Category)
        return reply::cams(m_store->category(query.category, reply::kMaxCams));
      return reply::cams(m_store->search(searchwords::split(query.text), reply::kMaxCams));
    } catch (const StoreError& e) {
      qCWarning(lcServer, "query failed, connecting again: %s", e.what());
      m_store.reset();
    }
  }
  return reply::text(503, "The directory is not available just now");
}
