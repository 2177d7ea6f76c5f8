#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class DirectoryStore;

// The whole replies to the category and newest queries, made once per change
// of the published cams and then sent as they are by every thread.
struct ReplySet {
  QHash<QString, QByteArray> categories;  // the nine menu categories
  QByteArray newest;

  static std::shared_ptr<const ReplySet> build(DirectoryStore& store);
};

class ReplyCache {
 public:
  void publish(std::shared_ptr<const ReplySet> set);
  std::shared_ptr<const ReplySet> current() const;
  // Grows with every publish, so readers copy the set only when it changed.
  quint64 generation() const { return m_generation.load(std::memory_order_acquire); }

 private:
  mutable std::mutex m_mutex;
  std::shared_ptr<const ReplySet> m_set = std::make_shared<ReplySet>();
  std::atomic<quint64> m_generation{0};
};
