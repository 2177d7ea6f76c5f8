#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include "common/ProgramDir.h"
#include "server/DirectoryStore.h"
#include "server/Migrations.h"
#include "server/SearchWords.h"
#include "server/Thumbnail.h"
#include "server/UrlKey.h"

namespace {

const QString kChannel = QStringLiteral("ovisto_directory");
constexpr qint64 kOptimizeAfter = 10000;
constexpr int kImportBatch = 200;
constexpr int kColumns = 6;  // bound per imported cam

// What differs between the two engines.
struct Dialect {
  QString name;
  QString begin;
  QString insertCam;
  QString insertPending;
  QString urlIs;  // a condition on "url_key", with the key bound once or twice
  bool urlBoundTwice;
  QString search;
  QString indexSince;  // adds the cams after a seq to the word index, if it is not automatic
  QList<migrations::Step> steps;
};

Dialect sqliteDialect() {
  return {QStringLiteral("sqlite"),
          QStringLiteral("BEGIN IMMEDIATE"),
          QStringLiteral("INSERT OR IGNORE INTO cams (category, name, url, words, approved_at, "
                         "url_key) VALUES (?, ?, ?, ?, ?, ?)"),
          QStringLiteral("INSERT OR IGNORE INTO pending (category, name, url, address, "
                         "submitted_at, url_key) VALUES (?, ?, ?, ?, ?, ?)"),
          QStringLiteral("url_key = ?"),
          false,
          QStringLiteral("SELECT category, name, url FROM cams WHERE seq IN (SELECT rowid FROM "
                         "cams_fts WHERE cams_fts MATCH ? ORDER BY rowid DESC LIMIT ?) "
                         "ORDER BY seq DESC"),
          QStringLiteral("INSERT INTO cams_fts (rowid, words) SELECT seq, words FROM cams "
                         "WHERE seq > ?"),
          migrations::sqlite()};
}

Dialect postgresqlDialect() {
  return {QStringLiteral("postgresql"),
          QStringLiteral("BEGIN"),
          QStringLiteral("INSERT INTO cams (category, name, url, words, approved_at, url_key) "
                         "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
          QStringLiteral("INSERT INTO pending (category, name, url, address, submitted_at, "
                         "url_key) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
          QStringLiteral("md5(url_key) = md5(?) AND url_key = ?"),
          true,
          QStringLiteral("SELECT category, name, url FROM cams WHERE tsv @@ CAST(? AS tsquery) "
                         "ORDER BY seq DESC LIMIT ?"),
          QString(),
          migrations::postgresql()};
}

// Fields the replies and list files cannot carry: line ends, and "</html>",
// at which the client stops reading. One pass per field; imports are large.
bool carriable(const QString& text) {
  static const QLatin1String kEnd("</html>");
  const QChar* d = text.constData();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = d[i].unicode();
    if (u == '\r' || u == '\n') return false;
    if (u == '<' && n - i >= kEnd.size() &&
        QStringView(d + i, kEnd.size()).compare(kEnd, Qt::CaseInsensitive) == 0)
      return false;
  }
  return true;
}

bool servable(const CamRecord& c) {
  return !c.url.isEmpty() && carriable(c.category) && carriable(c.name) && carriable(c.url);
}

qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

class SqlStore : public DirectoryStore {
 public:
  SqlStore(Dialect dialect, const QSqlDatabase& db) : m_d(std::move(dialect)), m_db(db) {}
  ~SqlStore() override {
    const QString name = m_db.connectionName();
    m_queries.clear();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
  }

  QString backend() const override { return m_d.name; }

  void migrate() {
    transaction([&] {
      if (m_d.name == QLatin1String("postgresql"))
        run(QStringLiteral("SELECT pg_advisory_xact_lock(7274827)"));
      execute(
          QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations "
                         "(version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)"));
      const int have = schemaVersion();
      const int known = m_d.steps.isEmpty() ? 0 : m_d.steps.last().version;
      if (have > known)
        throw StoreError(QStringLiteral("the database has schema version %1, newer than the %2 "
                                        "this program knows; use a newer ovisto-directory")
                             .arg(have)
                             .arg(known));
      for (const migrations::Step& step : m_d.steps) {
        if (step.version <= have) continue;
        if (step.version == 3) fillUrlKeys();
        for (const QString& sql : step.statements) execute(sql);
        run(QStringLiteral("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)"),
            {step.version, now()});
      }
    });
  }

  // Keys for the rows made before there were keys; a second row with a key
  // already taken keeps a key of its own, so that no row is lost.
  void fillUrlKeys() {
    for (const auto& [table, id] : {std::pair{QStringLiteral("cams"), QStringLiteral("seq")},
                                    std::pair{QStringLiteral("pending"), QStringLiteral("id")}}) {
      QSqlQuery q(m_db);
      q.setForwardOnly(true);
      if (!q.exec(QStringLiteral("SELECT %1, url FROM %2 ORDER BY %1").arg(id, table))) fail(q);
      QList<QPair<qint64, QString>> rows;
      while (q.next()) rows.append({q.value(0).toLongLong(), q.value(1).toString()});
      q.finish();
      QSet<QString> taken;
      const QString sql = QStringLiteral("UPDATE %1 SET url_key = ? WHERE %2 = ?").arg(table, id);
      for (const auto& [rowId, url] : rows) {
        QString key = urlkey::of(url);
        if (taken.contains(key)) key = QStringLiteral("#%1").arg(rowId);
        taken.insert(key);
        run(sql, {key, rowId});
      }
    }
  }

  void checkSchema() {
    const int known = m_d.steps.last().version;
    if (schemaVersion() != known)
      throw StoreError(QStringLiteral("the database schema is not at version %1").arg(known));
  }

  CamRecords category(const QString& category, int limit) override {
    return cams(QStringLiteral("SELECT category, name, url FROM cams WHERE category = ? "
                               "ORDER BY seq DESC LIMIT ?"),
                {category, limit});
  }

  CamRecords newest(int limit) override {
    return cams(QStringLiteral("SELECT category, name, url FROM cams ORDER BY seq DESC LIMIT ?"),
                {limit});
  }

  CamRecords search(const QStringList& words, int limit) override {
    if (words.isEmpty()) return {};
    QStringList terms;
    const bool pg = m_d.name == QLatin1String("postgresql");
    for (const QString& w : words)
      terms +=
          pg ? QLatin1Char('\'') + w + QLatin1Char('\'') : QLatin1Char('"') + w + QLatin1Char('"');
    return cams(m_d.search, {terms.join(pg ? QStringLiteral(" & ") : QStringLiteral(" ")), limit});
  }

  qint64 publishedVersion() override {
    QSqlQuery& q = run(QStringLiteral("SELECT value FROM meta WHERE key = 'published'"));
    const qint64 v = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return v;
  }

  int attemptsSince(const QString& address, qint64 since) override {
    return int(scalar(QStringLiteral("SELECT COUNT(*) FROM attempts WHERE address = ? AND at >= ?"),
                      {address, since}));
  }

  void recordAttempt(const QString& address, qint64 at) override {
    transaction([&] {
      run(QStringLiteral("DELETE FROM attempts WHERE at < ?"), {at - 3600});
      run(QStringLiteral("INSERT INTO attempts (address, at) VALUES (?, ?)"), {address, at});
    });
  }

  bool isKnown(const QString& url) override {
    const QVariantList bound = urlValues(urlkey::of(url)) + urlValues(urlkey::of(url));
    return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM cams WHERE %1) + "
                                 "(SELECT COUNT(*) FROM pending WHERE %1)")
                      .arg(m_d.urlIs),
                  bound) > 0;
  }

  bool addPending(const PendingCam& p) override {
    bool added = false;
    transaction([&] {
      if (isKnown(p.cam.url)) return;
      added = run(m_d.insertPending, {p.cam.category, p.cam.name, p.cam.url, p.address,
                                      p.submittedAt, urlkey::of(p.cam.url)})
                  .numRowsAffected() == 1;
    });
    return added;
  }

  QList<PendingCam> pending() override {
    QSqlQuery& q =
        run(QStringLiteral("SELECT id, category, name, url, address, submitted_at "
                           "FROM pending ORDER BY id"));
    QList<PendingCam> out;
    while (q.next())
      out.append({q.value(0).toLongLong(),
                  {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()},
                  q.value(4).toString(),
                  q.value(5).toLongLong()});
    q.finish();
    return out;
  }

  void addRefused(const PendingCam& p, const QString& reason) override {
    transaction([&] {
      // The list is for reading, not an archive: the newest 10,000 stay.
      run(
          QStringLiteral("DELETE FROM refused WHERE id <= (SELECT COALESCE(MAX(id), 0) - 10000 "
                         "FROM refused)"));
      run(QStringLiteral("INSERT INTO refused (category, name, url, address, submitted_at, "
                         "reason) VALUES (?, ?, ?, ?, ?, ?)"),
          {p.cam.category, p.cam.name, p.cam.url, p.address, p.submittedAt, reason});
    });
  }

  QList<RefusedCam> refused() override {
    QSqlQuery& q =
        run(QStringLiteral("SELECT id, category, name, url, address, submitted_at, reason "
                           "FROM refused ORDER BY id"));
    QList<RefusedCam> out;
    while (q.next())
      out.append({{q.value(0).toLongLong(),
                   {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()},
                   q.value(4).toString(),
                   q.value(5).toLongLong()},
                  q.value(6).toString()});
    q.finish();
    return out;
  }

  qint64 pendingCount() override { return scalar(QStringLiteral("SELECT COUNT(*) FROM pending")); }

  Outcome approve(qint64 id) override {
    Outcome outcome = Outcome::NoSuchId;
    transaction([&] {
      QSqlQuery& q =
          run(QStringLiteral("SELECT category, name, url FROM pending WHERE id = ?"), {id});
      if (!q.next()) return;
      const CamRecord cam{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
      q.finish();
      const qint64 last = lastSeq();
      outcome = insertCam(cam, now()) ? Outcome::Done : Outcome::AlreadyListed;
      indexSince(last);
      run(QStringLiteral("DELETE FROM pending WHERE id = ?"), {id});
      if (outcome == Outcome::Done) published();
    });
    return outcome;
  }

  bool reject(qint64 id) override {
    bool rejected = false;
    transaction([&] {
      QSqlQuery& q = run(QStringLiteral("SELECT url FROM pending WHERE id = ?"), {id});
      if (!q.next()) return;
      const QString url = q.value(0).toString();
      q.finish();
      run(QStringLiteral("DELETE FROM thumbnails WHERE id = ?"), {thumbnail::idOf(url)});
      rejected =
          run(QStringLiteral("DELETE FROM pending WHERE id = ?"), {id}).numRowsAffected() > 0;
    });
    return rejected;
  }

  void putThumbnail(const QString& url, const QByteArray& jpeg) override {
    run(QStringLiteral("INSERT INTO thumbnails (id, jpeg) VALUES (?, ?) "
                       "ON CONFLICT (id) DO UPDATE SET jpeg = excluded.jpeg"),
        {thumbnail::idOf(url), jpeg});
  }

  QByteArray thumbnail(const QString& id) override {
    QSqlQuery& q = run(QStringLiteral("SELECT jpeg FROM thumbnails WHERE id = ?"), {id});
    QByteArray out = q.next() ? q.value(0).toByteArray() : QByteArray();
    q.finish();
    return out;
  }

  QSet<QString> thumbnails(const QStringList& ids) override {
    QSet<QString> out;
    if (ids.isEmpty()) return out;
    QVariantList bound;
    for (const QString& id : ids) bound += id;
    QStringList marks(ids.size(), QStringLiteral("?"));
    QSqlQuery& q = run(QStringLiteral("SELECT id FROM thumbnails WHERE id IN (%1)")
                           .arg(marks.join(QLatin1Char(','))),
                       bound);
    while (q.next()) out.insert(q.value(0).toString());
    q.finish();
    return out;
  }

  bool remove(const QString& url) override {
    bool removed = false;
    transaction([&] {
      removed =
          run(QStringLiteral("DELETE FROM cams WHERE ") + m_d.urlIs, urlValues(urlkey::of(url)))
              .numRowsAffected() > 0;
      if (removed) {
        run(QStringLiteral("DELETE FROM thumbnails WHERE id = ?"), {thumbnail::idOf(url)});
        published();
      }
    });
    return removed;
  }

  // NOLINTNEXTLINE(readability-function-cognitive-complexity): batched import loop
  ImportResult import(const std::function<bool(CamRecord&)>& next) override {
    ImportResult r;
    // A large import touches index pages all over the file; with the
    // default small page cache it would read them back again and again.
    if (m_d.name == QLatin1String("sqlite")) execute(QStringLiteral("PRAGMA cache_size=-524288"));
    transaction([&] {
      const qint64 at = now();
      const qint64 last = lastSeq();
      // Many cams per statement, bound in place: a round trip per cam would
      // make a large import slow, above all on a database server.
      QSqlQuery full(m_db);
      if (!full.prepare(insertRows(kImportBatch))) fail(full);
      int filled = 0;
      auto flush = [&](QSqlQuery& q, int rows) {
        if (!q.exec()) fail(q);
        const int inserted = q.numRowsAffected();
        r.added += inserted;
        r.duplicates += rows - inserted;
      };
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
          flush(full, filled);
          filled = 0;
        }
      }
      if (filled > 0) {
        QSqlQuery rest(m_db);
        if (!rest.prepare(insertRows(filled))) fail(rest);
        for (int i = 0; i < filled * kColumns; ++i) rest.bindValue(i, full.boundValue(i));
        flush(rest, filled);
      }
      indexSince(last);
      // A big import leaves the word index in many pieces, each of which
      // every search would have to look into.
      if (r.added >= kOptimizeAfter && m_d.name == QLatin1String("sqlite"))
        execute(QStringLiteral("INSERT INTO cams_fts (cams_fts) VALUES ('optimize')"));
      if (r.added > 0) published();
    });
    return r;
  }

  void forEachPublished(const std::function<void(const CamRecord&)>& visit) override {
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT category, name, url FROM cams ORDER BY seq"))) fail(q);
    while (q.next()) visit({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
  }

  StoreStats stats() override {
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

  bool subscribe(std::function<void()> changed) override {
    QSqlDriver* driver = m_db.driver();
    if (!driver->hasFeature(QSqlDriver::EventNotifications)) return false;
    if (!driver->subscribeToNotification(kChannel)) fail(driver->lastError());
    QObject::connect(driver, &QSqlDriver::notification, driver,
                     [changed = std::move(changed)](const QString& name) {
                       if (name == kChannel) changed();
                     });
    return true;
  }

  bool alive() override {
    try {
      scalar(QStringLiteral("SELECT 1"));
      return true;
    } catch (const StoreError&) {
      return false;
    }
  }

 private:
  [[noreturn]] static void fail(const QSqlError& e) {
    throw StoreError(e.text().isEmpty() ? QStringLiteral("database error") : e.text());
  }
  [[noreturn]] static void fail(const QSqlQuery& q) { fail(q.lastError()); }

  // One prepared statement per text, kept for the connection's life.
  QSqlQuery& run(const QString& sql, const QVariantList& values = {}) {
    std::shared_ptr<QSqlQuery>& slot = m_queries[sql];
    if (!slot) {
      auto q = std::make_shared<QSqlQuery>(m_db);
      q->setForwardOnly(true);
      if (!q->prepare(sql)) {
        m_queries.remove(sql);
        fail(*q);
      }
      slot = q;
    }
    // Held by value: a later insert may move the slot.
    const std::shared_ptr<QSqlQuery> q = slot;
    for (int i = 0; i < values.size(); ++i) q->bindValue(i, values[i]);
    if (!q->exec()) {
      const QSqlError e = q->lastError();
      m_queries.remove(sql);
      fail(e);
    }
    return *q;
  }

  // Schema changes, which PostgreSQL does not prepare.
  void execute(const QString& sql) {
    QSqlQuery q(m_db);
    if (!q.exec(sql)) fail(q);
  }

  qint64 scalar(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery& q = run(sql, values);
    const qint64 v = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return v;
  }

  CamRecords cams(const QString& sql, const QVariantList& values) {
    QSqlQuery& q = run(sql, values);
    CamRecords out;
    while (q.next())
      out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    q.finish();
    return out;
  }

  int schemaVersion() {
    return int(scalar(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")));
  }

  QVariantList urlValues(const QString& url) const {
    return m_d.urlBoundTwice ? QVariantList{url, url} : QVariantList{url};
  }

  bool insertCam(const CamRecord& c, qint64 at) {
    return run(m_d.insertCam,
               {c.category, c.name, c.url, searchwords::indexText(c.category, c.name, c.url), at,
                urlkey::of(c.url)})
               .numRowsAffected() == 1;
  }

  // The insert statement for a number of cams at once.
  QString insertRows(int rows) const {
    const QString one = QStringLiteral("(?, ?, ?, ?, ?, ?)");
    QStringList groups;
    for (int i = 0; i < rows; ++i) groups += one;
    QString sql = m_d.insertCam;
    return sql.replace(sql.indexOf(one), one.size(), groups.join(QStringLiteral(", ")));
  }

  qint64 lastSeq() { return scalar(QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM cams")); }

  void indexSince(qint64 seq) {
    if (!m_d.indexSince.isEmpty()) run(m_d.indexSince, {seq});
  }

  // The published cams changed: other processes rebuild their replies.
  void published() {
    run(QStringLiteral("UPDATE meta SET value = value + 1 WHERE key = 'published'"));
    if (m_d.name == QLatin1String("postgresql"))
      scalar(QStringLiteral("SELECT pg_notify(?, '')"), {kChannel});
  }

  template <typename F>
  void transaction(F body) {
    if (m_inTransaction) return body();
    QSqlQuery q(m_db);
    if (!q.exec(m_d.begin)) fail(q);
    m_inTransaction = true;
    try {
      body();
    } catch (...) {
      m_inTransaction = false;
      QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
      throw;
    }
    m_inTransaction = false;
    if (!q.exec(QStringLiteral("COMMIT"))) {
      const QSqlError e = q.lastError();
      QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
      fail(e);
    }
  }

  Dialect m_d;
  QSqlDatabase m_db;
  QHash<QString, std::shared_ptr<QSqlQuery>> m_queries;
  bool m_inTransaction = false;
};

QString describe(const QString& url, const QString& what) {
  return QStringLiteral("cannot use the database %1: %2").arg(url, what);
}

QSqlDatabase openSqlite(const StoreOptions& o, const QString& path) {
  if (path.isEmpty()) throw StoreError(describe(o.url, QStringLiteral("no file named")));
  const QFileInfo info(path);
  if (!info.exists() && !o.createIfMissing)
    throw StoreError(describe(o.url, QStringLiteral("no such file")));
  if (!info.absoluteDir().exists())
    throw StoreError(describe(o.url, QStringLiteral("its folder does not exist")));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), o.connectionName);
  db.setDatabaseName(path);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
  return db;
}

QSqlDatabase openPostgresql(const StoreOptions& o) {
  const QUrl url(o.url);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), o.connectionName);
  db.setHostName(url.host());
  if (url.port() > 0) db.setPort(url.port());
  db.setUserName(url.userName());
  db.setPassword(url.password());
  db.setDatabaseName(url.path().mid(1));
  // Options such as sslmode=require pass on to the client library.
  QStringList options;
  bool timeout = false;
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    options += key + QLatin1Char('=') + value;
    timeout = timeout || key == QLatin1String("connect_timeout");
  }
  if (!timeout) options += QStringLiteral("connect_timeout=5");
  db.setConnectOptions(options.join(QLatin1Char(';')));
  return db;
}

}  // namespace

std::unique_ptr<DirectoryStore> openStore(const StoreOptions& o) {
  Dialect dialect;
  QSqlDatabase db;
  if (o.url.startsWith(QLatin1String("sqlite:"))) {
    dialect = sqliteDialect();
    db = openSqlite(o, o.url.mid(7));
  } else if (o.url.startsWith(QLatin1String("postgresql:")) ||
             o.url.startsWith(QLatin1String("postgres:"))) {
    dialect = postgresqlDialect();
    db = openPostgresql(o);
  } else {
    throw StoreError(QStringLiteral("unknown database address %1 (use sqlite:PATH or "
                                    "postgresql://USER@HOST/NAME)")
                         .arg(o.url));
  }
  if (!db.isValid()) {
    QSqlDatabase::removeDatabase(o.connectionName);
    throw StoreError(describe(o.url, QStringLiteral("the Qt SQL driver for it is not installed")));
  }
  if (!db.open()) {
    const QString error = db.lastError().text();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(o.connectionName);
    throw StoreError(describe(o.url, error));
  }
  auto store = std::make_unique<SqlStore>(std::move(dialect), db);
  db = QSqlDatabase();
  try {
    // Notices such as "already exists, skipping" would reach the operator.
    if (store->backend() == QLatin1String("postgresql")) {
      QSqlQuery q(QSqlDatabase::database(o.connectionName, false));
      if (!q.exec(QStringLiteral("SET client_min_messages = warning")))
        throw StoreError(q.lastError().text());
    }
    if (store->backend() == QLatin1String("sqlite")) {
      QSqlQuery q(QSqlDatabase::database(o.connectionName, false));
      if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
          !q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        throw StoreError(q.lastError().text());
    }
    if (o.migrate)
      store->migrate();
    else
      store->checkSchema();
  } catch (const StoreError& e) {
    throw StoreError(describe(o.url, e.message()));
  }
  return store;
}

QString defaultDatabaseUrl() {
  return QStringLiteral("sqlite:") + programdir::file("directory.db");
}
