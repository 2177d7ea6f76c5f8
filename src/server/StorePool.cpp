#include "server/StorePool.h"

#include <QDateTime>

#include "server/BrowsePage.h"
#include "server/Reply.h"
#include "server/SearchWords.h"
#include "server/ThreadPriority.h"
#include "server/Thumbnail.h"

QByteArray StoreReplyCache::find(const QString& key, quint64 generation) {
  std::lock_guard lock(m_mutex);
  if (generation != m_generation) return {};
  return m_replies.value(key);
}

void StoreReplyCache::keep(const QString& key, quint64 generation, const QByteArray& reply) {
  // Besides its bytes an entry holds a hash node, two headers and the
  // allocator's rounding: for the many small replies of one-match searches
  // that is more than the bytes (about 550 bytes an entry, measured).
  constexpr qsizetype kEntryOverhead = 320;
  const qsizetype cost = reply.size() + key.size() * 2 + kEntryOverhead;
  // A full cache holds tens of thousands of replies: they are freed after the
  // lock is let go (declared first, destroyed last), so lookups never wait on it.
  QHash<QString, QByteArray> dropped;
  std::lock_guard lock(m_mutex);
  if (generation < m_generation) return;  // made from older data
  if (generation != m_generation || m_bytes + cost > m_maxBytes) {
    dropped.swap(m_replies);
    m_bytes = 0;
    m_generation = generation;
  }
  if (cost > m_maxBytes) return;
  m_bytes += cost;
  m_replies.insert(key, reply);
}

StorePool::StorePool(StoreOptions store, int threads, int maxQueued, Metrics& metrics)
    : m_options(std::move(store)), m_maxQueued(maxQueued), m_metrics(metrics) {
  m_options.migrate = false;
  for (int i = 0; i < threads; ++i) m_threads.emplace_back([this, i] { run(i); });
}

StorePool::~StorePool() { stop(); }

QString StorePool::key(const request::Query& query) {
  if (query.kind == request::Query::Kind::Health) return QStringLiteral("health");
  if (query.kind == request::Query::Kind::Page) {
    if (!query.category.isEmpty()) return QLatin1String("page-cat:") + query.category;
    return QLatin1String("page-q:") + query.text;
  }
  if (query.kind == request::Query::Kind::Category) return QLatin1String("cat:") + query.category;
  if (query.kind == request::Query::Kind::Thumbnail) return QLatin1String("thumb:") + query.text;
  return QLatin1String("q:") + searchwords::queryWords(query.text).join(QLatin1Char(' '));
}

bool StorePool::submit(const QString& key, request::Query query, Done done) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stop) return false;
    if (const auto it = m_waiting.find(key); it != m_waiting.end()) {
      it->push_back(std::move(done));
      return true;
    }
    if (qsizetype(m_jobs.size()) >= m_maxQueued) return false;
    m_waiting[key].push_back(std::move(done));
    m_jobs.push_back({key, std::move(query)});
  }
  m_wake.notify_one();
  return true;
}

void StorePool::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    m_jobs.clear();
    m_waiting.clear();
  }
  m_wake.notify_all();
  for (auto& t : m_threads)
    if (t.joinable()) t.join();
  m_threads.clear();
}

qsizetype StorePool::queued() const {
  std::lock_guard lock(m_mutex);
  return qsizetype(m_jobs.size());
}

void StorePool::run(int index) {
  threadpriority::background("ovisto-store");
  StoreOptions options = m_options;
  options.connectionName = QStringLiteral("%1-pool-%2").arg(options.connectionName).arg(index);
  // The connection is made, used and closed on this thread.
  StoreAnswers answers(options, m_metrics);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
      if (m_stop) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    const QByteArray reply = answers.answer(job.query);
    std::vector<Done> waiting;
    {
      std::lock_guard lock(m_mutex);
      waiting = m_waiting.take(job.key);
    }
    for (const Done& done : waiting) done(reply);
  }
}

QByteArray StoreAnswers::page(const request::Query& query) {
  // A page shows fewer cams than a reply holds: it is for reading.
  constexpr int kPageCams = 200;
  browsepage::View view;
  if (!query.category.isEmpty()) {
    view.heading = query.category;
    view.cams = m_store->category(query.category, kPageCams);
  } else if (!query.text.isEmpty()) {
    view.heading = QStringLiteral("Search: ") + query.text;
    view.search = query.text;
    const QStringList words = searchwords::queryWords(query.text);
    if (!words.isEmpty()) view.cams = m_store->search(words, kPageCams);
  } else {
    view.heading = QStringLiteral("Newest cams");
    view.cams = m_store->newest(kPageCams);
  }
  QStringList ids;
  for (const CamRecord& cam : view.cams) ids += thumbnail::idOf(cam.url);
  view.thumbnails = m_store->thumbnails(ids);
  return browsepage::render(view);
}

StoreAnswers::StoreAnswers(StoreOptions options, Metrics& metrics)
    : m_options(std::move(options)), m_metrics(metrics) {}

QByteArray StoreAnswers::fromStore(const request::Query& query) {
  using Kind = request::Query::Kind;
  switch (query.kind) {
    case Kind::Health:
      if (!m_store->alive()) throw StoreError(QString());
      return reply::text(200, "ok");
    case Kind::Page:
      return page(query);
    case Kind::Thumbnail: {
      const QByteArray jpeg = m_store->thumbnail(query.text);
      if (jpeg.isEmpty()) return reply::text(404, "Not found");
      QByteArray out = reply::http(200, jpeg, "image/jpeg");
      // The id follows the address, and a cam keeps its picture.
      out.insert(out.indexOf("\r\n") + 2, "Cache-Control: public, max-age=86400\r\n");
      return out;
    }
    case Kind::Category:
      return reply::cams(m_store->category(query.category, reply::kMaxCams));
    default:
      return reply::cams(m_store->search(searchwords::queryWords(query.text), reply::kMaxCams));
  }
}

QByteArray StoreAnswers::answer(const request::Query& query) {
  // A connection that fails is made once more at once (the database may
  // have restarted); a failing connect waits a second before the next.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!m_store && now < m_retryAt) break;
    const bool had = m_store != nullptr;
    try {
      if (!m_store) m_store = openStore(m_options);
      return fromStore(query);
    } catch (const StoreError&) {
      m_metrics.storeErrors.fetch_add(1, std::memory_order_relaxed);
      m_store.reset();
      if (!had) {
        m_retryAt = now + 1000;
        break;
      }
    }
  }
  return reply::text(503, query.kind == request::Query::Kind::Health
                              ? QByteArrayView("the database does not answer")
                              : QByteArrayView("The directory is not available just now"));
}
