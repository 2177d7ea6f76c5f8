// The published cams: the directory's replies, imports and statistics.

#include <QSqlDriver>
#include <QVariant>
#include <algorithm>

#include "server/SearchWords.h"
#include "server/SqlStore.h"
#include "server/Thumbnail.h"
#include "server/UrlKey.h"

namespace sqlstore {

namespace {

const QString kChannel = QStringLiteral("ovisto_directory");
constexpr qint64 kOptimizeAfter = 10000;
constexpr int kImportBatch = 200;
constexpr int kColumns = 6;  // bound per imported cam
// The newest cams a PostgreSQL search walks in approval order: enough for
// the limit of a word in one cam of ten.
constexpr qint64 kFirstWindow = 16384;

}  // namespace

CamRecords SqlStore::category(const QString& category, int limit) {
  return cams(QStringLiteral("SELECT category, name, url FROM cams WHERE category = ? "
                             "ORDER BY seq DESC LIMIT ?"),
              {category, limit});
}

CamRecords SqlStore::newest(int limit) {
  return cams(QStringLiteral("SELECT category, name, url FROM cams ORDER BY seq DESC LIMIT ?"),
              {limit});
}

CamRecords SqlStore::search(const QStringList& words, int limit) {
  if (words.isEmpty()) return {};
  QStringList terms;
  const QChar quote = isPostgresql() ? QLatin1Char('\'') : QLatin1Char('"');
  for (const QString& w : words) terms += quote + w + quote;
  if (isPostgresql()) return searchNewestFirst(terms.join(QStringLiteral(" & ")), limit);
  // FTS5 walks its word lists from the highest rowid down and stops at the
  // limit, so a common word reads no more than the cams it returns.
  return cams(QStringLiteral("SELECT category, name, url FROM cams WHERE seq IN (SELECT rowid "
                             "FROM cams_fts WHERE cams_fts MATCH ? ORDER BY rowid DESC LIMIT ?) "
                             "ORDER BY seq DESC"),
              {terms.join(QLatin1Char(' ')), limit});
}

// PostgreSQL's word index hands out its matches in no order, so the newest
// thousand of a common word would mean fetching and sorting all of them.
// The newest cams are walked first by the primary key, newest first, and a
// common word ends there having read no more than that window.
CamRecords SqlStore::searchNewestFirst(const QString& tsquery, int limit) {
  const qint64 top = lastSeq();
  CamRecords out = cams(QStringLiteral("SELECT category, name, url FROM cams WHERE seq > ? AND "
                                       "tsv @@ CAST(? AS tsquery) ORDER BY seq DESC LIMIT ?"),
                        {top - kFirstWindow, tsquery, limit});
  if (out.size() >= limit || top <= kFirstWindow) return out;
  // Rarer words go through the word index over older cams, in a window
  // twice as wide as the matches so far say the rest needs (all of them
  // when none matched), so that it reads few matches beyond those it keeps.
  // Walking the key is ruled out there: words the planner takes for common
  // together may share no cam at all, and the walk would read every cam.
  const QString sql = QStringLiteral(
      "SELECT category, name, url FROM cams WHERE seq >= ? AND seq <= ? "
      "AND tsv @@ CAST(? AS tsquery) ORDER BY seq DESC LIMIT ?");
  planWalks(false);
  try {
    qint64 upTo = top - kFirstWindow;
    qint64 seen = kFirstWindow;
    while (upTo >= 1 && out.size() < limit) {
      const qint64 wanted = limit - out.size();
      const qint64 width =
          out.isEmpty() ? upTo : std::max(kFirstWindow, 2 * wanted * seen / out.size());
      const qint64 from = std::max<qint64>(1, upTo - width + 1);
      out += cams(sql, {from, upTo, tsquery, wanted});
      seen += upTo - from + 1;
      upTo = from - 1;
    }
  } catch (const StoreError&) {
    planWalks(true);
    throw;
  }
  planWalks(true);
  return out;
}

void SqlStore::planWalks(bool allowed) {
  const QString value = allowed ? QStringLiteral("on") : QStringLiteral("off");
  scalar(QStringLiteral("SELECT set_config('enable_indexscan', ?, false) || "
                        "set_config('enable_seqscan', ?, false)"),
         {value, value});
}

qint64 SqlStore::publishedVersion() {
  QSqlQuery& q = run(QStringLiteral("SELECT value FROM meta WHERE key = 'published'"));
  const qint64 v = q.next() ? q.value(0).toLongLong() : 0;
  q.finish();
  return v;
}

bool SqlStore::remove(const QString& url) {
  bool removed = false;
  transaction([&] {
    removed = run(QStringLiteral("DELETE FROM cams WHERE ") + m_d.urlIs, urlValues(urlkey::of(url)))
                  .numRowsAffected() > 0;
    if (removed) {
      run(QStringLiteral("DELETE FROM thumbnails WHERE id = ?"), {thumbnail::idOf(url)});
      published();
    }
  });
  return removed;
}

ImportResult SqlStore::import(const std::function<bool(CamRecord&)>& next) {
  ImportResult r;
  const bool sqlite = !isPostgresql();
  // A large import touches index pages all over the file; with the
  // default small page cache it would read them back again and again.
  if (sqlite) execute(QStringLiteral("PRAGMA cache_size=-524288"));
  transaction([&] {
    const qint64 last = lastSeq();
    insertAll(next, r);
    indexSince(last);
    // A big import leaves the word index in many pieces, each of which
    // every search would have to look into.
    if (r.added >= kOptimizeAfter && sqlite)
      execute(QStringLiteral("INSERT INTO cams_fts (cams_fts) VALUES ('optimize')"));
    // The planner picks a search's plan by how common its words are, which
    // it knows only from statistics.
    if (r.added >= kOptimizeAfter && !sqlite) execute(QStringLiteral("ANALYZE cams"));
    if (r.added > 0) published();
  });
  return r;
}

// Many cams per statement, bound in place: a round trip per cam would make
// a large import slow, above all on a database server.
void SqlStore::insertAll(const std::function<bool(CamRecord&)>& next, ImportResult& r) {
  const qint64 at = now();
  QSqlQuery full(m_db);
  if (!full.prepare(insertRows(kImportBatch))) fail(full);
  int filled = 0;
  CamRecord cam;
  while (next(cam)) {
    if (!servable(cam)) {
      ++r.skipped;
      continue;
    }
    const int b = filled * kColumns;
    full.bindValue(b, cam.category);
    full.bindValue(b + 1, cam.name);
    full.bindValue(b + 2, cam.url);
    full.bindValue(b + 3, searchwords::indexText(cam.category, cam.name, cam.url));
    full.bindValue(b + 4, at);
    full.bindValue(b + 5, urlkey::of(cam.url));
    if (++filled == kImportBatch) {
      flushRows(full, filled, r);
      filled = 0;
    }
  }
  if (filled == 0) return;
  QSqlQuery rest(m_db);
  if (!rest.prepare(insertRows(filled))) fail(rest);
  for (int i = 0; i < filled * kColumns; ++i) rest.bindValue(i, full.boundValue(i));
  flushRows(rest, filled, r);
}

void SqlStore::flushRows(QSqlQuery& q, int rows, ImportResult& r) {
  if (!q.exec()) fail(q);
  const int inserted = q.numRowsAffected();
  r.added += inserted;
  r.duplicates += rows - inserted;
}

QString SqlStore::insertRows(int rows) const {
  const QString one = QStringLiteral("(?, ?, ?, ?, ?, ?)");
  QStringList groups;
  for (int i = 0; i < rows; ++i) groups += one;
  QString sql = m_d.insertCam;
  return sql.replace(sql.indexOf(one), one.size(), groups.join(QStringLiteral(", ")));
}

bool SqlStore::insertCam(const CamRecord& c, qint64 at) {
  return run(m_d.insertCam,
             {c.category, c.name, c.url, searchwords::indexText(c.category, c.name, c.url), at,
              urlkey::of(c.url)})
             .numRowsAffected() == 1;
}

qint64 SqlStore::lastSeq() {
  return scalar(QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM cams"));
}

void SqlStore::indexSince(qint64 seq) {
  if (!m_d.indexSince.isEmpty()) run(m_d.indexSince, {seq});
}

void SqlStore::published() {
  run(QStringLiteral("UPDATE meta SET value = value + 1 WHERE key = 'published'"));
  if (isPostgresql()) scalar(QStringLiteral("SELECT pg_notify(?, '')"), {kChannel});
}

void SqlStore::forEachPublished(const std::function<void(const CamRecord&)>& visit) {
  QSqlQuery q(m_db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT category, name, url FROM cams ORDER BY seq"))) fail(q);
  while (q.next()) visit({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
}

StoreStats SqlStore::stats() {
  StoreStats s;
  s.published = scalar(QStringLiteral("SELECT COUNT(*) FROM cams"));
  s.pending = scalar(QStringLiteral("SELECT COUNT(*) FROM pending"));
  s.schemaVersion = schemaVersion();
  QSqlQuery& q = run(
      QStringLiteral("SELECT category, COUNT(*) FROM cams GROUP BY category ORDER BY category"));
  while (q.next()) s.categories.append({q.value(0).toString(), q.value(1).toLongLong()});
  q.finish();
  return s;
}

bool SqlStore::subscribe(std::function<void()> changed) {
  QSqlDriver* driver = m_db.driver();
  if (!driver->hasFeature(QSqlDriver::EventNotifications)) return false;
  if (!driver->subscribeToNotification(kChannel)) fail(driver->lastError());
  QObject::connect(driver, &QSqlDriver::notification, driver,
                   [changed = std::move(changed)](const QString& name) {
                     if (name == kChannel) changed();
                   });
  return true;
}

}  // namespace sqlstore
