/*
 * Builds the ready-made replies from the store and hands them to readers as a shared, constant
 * set, so a reader keeps its old set alive while a new one is published.
 */
#include "server/ReplyCache.h"

#include "net/DirectoryProtocol.h"
#include "server/DirectoryStore.h"
#include "server/Reply.h"

std::shared_ptr<const ReplySet> ReplySet::build(DirectoryStore& store) {
  auto set = std::make_shared<ReplySet>();
  for (const QString& category : directory::categories())
    set->categories.insert(category, reply::cams(store.category(category, reply::kMaxCams)));
  set->newest = reply::cams(store.newest(reply::kMaxCams));
  return set;
}

void ReplyCache::publish(std::shared_ptr<const ReplySet> set) {
  {
    std::lock_guard lock(m_mutex);
    m_set = std::move(set);
  }
  // Raised only after the set is stored, so a reader that sees the new number finds that set or a
  // later one.
  m_generation.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<const ReplySet> ReplyCache::current() const {
  std::lock_guard lock(m_mutex);
  return m_set;
}
