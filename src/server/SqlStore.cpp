/*
 * Opens the database named by an address, brings its schema up to date or checks it, and runs the
 * SQL the other store methods are built on. openStore picks a Dialect by the address prefix, opens
 * a named Qt connection and hands it to a SqlStore, whose destructor removes it. Values are bound
 * in run, which caches prepared queries by their text; scalar and cams read its rows and finish
 * the query. Database failures surface as StoreError. As with any Qt SQL connection, a store
 * belongs to the thread that opened it.
 */
#include "server/SqlStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include "common/ProgramDir.h"
#include "server/UrlKey.h"

namespace sqlstore {

// The values fill Dialect by position, so their order must follow the struct. BEGIN IMMEDIATE
// takes SQLite's write lock at the start, so a transaction that reads first cannot fail later when
// it turns to writing. The index statement uses seq as the rowid of cams_fts.
Dialect sqliteDialect() {
  return {QStringLiteral("sqlite"),
          QStringLiteral("BEGIN IMMEDIATE"),
          QStringLiteral("INSERT OR IGNORE INTO cams (category, name, url, words, approved_at, "
                         "url_key) VALUES (?, ?, ?, ?, ?, ?)"),
          QStringLiteral("INSERT OR IGNORE INTO pending (category, name, url, address, "
                         "submitted_at, url_key) VALUES (?, ?, ?, ?, ?, ?)"),
          QStringLiteral("url_key = ?"),
          false,
          QStringLiteral("INSERT INTO cams_fts (rowid, words) SELECT seq, words FROM cams "
                         "WHERE seq > ?"),
          migrations::sqlite()};
}

// ON CONFLICT DO NOTHING makes a duplicate affect zero rows instead of raising an error, which in
// PostgreSQL would abort the whole transaction. urlIs compares hashes and then the keys
// themselves, since two keys may share a hash; its two placeholders are why urlBoundTwice is true.
Dialect postgresqlDialect() {
  return {QStringLiteral("postgresql"),
          QStringLiteral("BEGIN"),
          QStringLiteral("INSERT INTO cams (category, name, url, words, approved_at, url_key) "
                         "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
          QStringLiteral("INSERT INTO pending (category, name, url, address, submitted_at, "
                         "url_key) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
          QStringLiteral("md5(url_key) = md5(?) AND url_key = ?"),
          true,
          QString(),
          migrations::postgresql()};
}

namespace {

// Fields the replies and list files cannot carry: line ends, and "</html>",
// at which the client stops reading. One pass per field; imports are large.
bool carriable(const QString& text) {
  static const QLatin1String kEnd("</html>");
  const QChar* d = text.constData();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = d[i].unicode();
    if (u == '\r' || u == '\n') return false;
    // The length test keeps the view inside the text: in "a</HTML>b", at i = 1, 8 characters
    // remain and 7 are compared.
    if (u == '<' && n - i >= kEnd.size() &&
        QStringView(d + i, kEnd.size()).compare(kEnd, Qt::CaseInsensitive) == 0)
      return false;
  }
  return true;
}

}  // namespace

// Only the url must be non-empty; an empty category or name passes.
bool servable(const CamRecord& c) {
  return !c.url.isEmpty() && carriable(c.category) && carriable(c.name) && carriable(c.url);
}

qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

SqlStore::SqlStore(Dialect dialect, const QSqlDatabase& db) : m_d(std::move(dialect)), m_db(db) {}

// The order matters: queries and m_db both refer to the connection, and Qt wants no such reference
// left when removeDatabase is called. The name is read first because the reset m_db no longer has
// it.
SqlStore::~SqlStore() {
  const QString name = m_db.connectionName();
  m_queries.clear();
  m_db.close();
  m_db = QSqlDatabase();
  QSqlDatabase::removeDatabase(name);
}

// All steps share one transaction, so a failure leaves the schema as it was. On PostgreSQL the
// advisory lock lasts until that transaction ends, making a second process wait and then find the
// steps already recorded.
void SqlStore::migrate() {
  transaction([&] {
    if (isPostgresql()) run(QStringLiteral("SELECT pg_advisory_xact_lock(7274827)"));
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
    // Steps must be listed in rising order, as the last one's version counts as the newest. With
    // have = 2 and steps 1 to 4, only 3 and 4 run.
    for (const migrations::Step& step : m_d.steps) {
      if (step.version <= have) continue;
      // Keys are filled before the statements of step 3, so those find the existing rows already
      // keyed; the url_key column must therefore come from an earlier step.
      if (step.version == 3) fillUrlKeys();
      for (const QString& sql : step.statements) execute(sql);
      run(QStringLiteral("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)"),
          {step.version, now()});
    }
  });
}

// Keys for the rows made before there were keys; a second row with a key
// already taken keeps a key of its own, so that no row is lost.
void SqlStore::fillUrlKeys() {
  for (const auto& [table, id] : {std::pair{QStringLiteral("cams"), QStringLiteral("seq")},
                                  std::pair{QStringLiteral("pending"), QStringLiteral("id")}}) {
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1, url FROM %2 ORDER BY %1").arg(id, table))) fail(q);
    // The rows are read out in full and the cursor closed before the updates, so the table is not
    // changed while being read.
    QList<QPair<qint64, QString>> rows;
    while (q.next()) rows.append({q.value(0).toLongLong(), q.value(1).toString()});
    q.finish();
    QSet<QString> taken;
    const QString sql = QStringLiteral("UPDATE %1 SET url_key = ? WHERE %2 = ?").arg(table, id);
    for (const auto& [rowId, url] : rows) {
      QString key = urlkey::of(url);
      // If rows 4 and 9 give the same key, row 4 keeps it, being first in id order, and row 9 gets
      // "#9".
      if (taken.contains(key)) key = QStringLiteral("#%1").arg(rowId);
      taken.insert(key);
      run(sql, {key, rowId});
    }
  }
}

// Unlike migrate, this changes nothing and accepts only the exact version, neither older nor
// newer.
void SqlStore::checkSchema() {
  const int known = m_d.steps.last().version;
  if (schemaVersion() != known)
    throw StoreError(QStringLiteral("the database schema is not at version %1").arg(known));
}

bool SqlStore::alive() {
  try {
    scalar(QStringLiteral("SELECT 1"));
    return true;
  } catch (const StoreError&) {
    return false;
  }
}

void SqlStore::fail(const QSqlError& e) {
  throw StoreError(e.text().isEmpty() ? QStringLiteral("database error") : e.text());
}

void SqlStore::fail(const QSqlQuery& q) { fail(q.lastError()); }

// The returned query is the cached one, so running the same text again overwrites its results:
// read what you need and finish it first. Running other texts does no harm, as the hash may move
// its pointers but not the queries. Values bind by position, in the order of the placeholders.
QSqlQuery& SqlStore::run(const QString& sql, const QVariantList& values) {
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
    // A failed statement is dropped from the cache, so the next call prepares it afresh.
    m_queries.remove(sql);
    fail(e);
  }
  return *q;
}

void SqlStore::execute(const QString& sql) {
  QSqlQuery q(m_db);
  if (!q.exec(sql)) fail(q);
}

// No row and a NULL value both give 0. finish closes the cursor but keeps the statement prepared
// for reuse.
qint64 SqlStore::scalar(const QString& sql, const QVariantList& values) {
  QSqlQuery& q = run(sql, values);
  const qint64 v = q.next() ? q.value(0).toLongLong() : 0;
  q.finish();
  return v;
}

// The SELECT must yield category, name and url in that order.
CamRecords SqlStore::cams(const QString& sql, const QVariantList& values) {
  QSqlQuery& q = run(sql, values);
  CamRecords out;
  while (q.next())
    out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
  q.finish();
  return out;
}

int SqlStore::schemaVersion() {
  return int(scalar(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")));
}

namespace {

QString describe(const QString& url, const QString& what) {
  return QStringLiteral("cannot use the database %1: %2").arg(url, what);
}

QSqlDatabase openSqlite(const StoreOptions& o, const QString& path) {
  if (path.isEmpty()) throw StoreError(describe(o.url, QStringLiteral("no file named")));
  const QFileInfo info(path);
  // SQLite creates a missing file on opening, so a mistyped path has to be caught here unless
  // creation is wanted.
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
  // The path's leading slash is not part of the name: "/cams" gives "cams".
  db.setDatabaseName(url.path().mid(1));
  // Options such as sslmode=require pass on to the client library.
  QStringList options;
  bool timeout = false;
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    options += key + QLatin1Char('=') + value;
    timeout = timeout || key == QLatin1String("connect_timeout");
  }
  // A timeout in the address wins; otherwise "?sslmode=require" becomes
  // "sslmode=require;connect_timeout=5".
  if (!timeout) options += QStringLiteral("connect_timeout=5");
  db.setConnectOptions(options.join(QLatin1Char(';')));
  return db;
}

// Settings made once per connection.
void prepareSession(const QString& backend, const QString& connectionName) {
  QSqlQuery q(QSqlDatabase::database(connectionName, false));
  QStringList settings;
  if (backend == QLatin1String("postgresql"))
    // Notices such as "already exists, skipping" would reach the operator.
    // A word's share of the cams decides a search's plan, so every search is
    // planned with its own words rather than once for all.
    settings = {QStringLiteral("SET client_min_messages = warning"),
                QStringLiteral("SET plan_cache_mode = force_custom_plan")};
  else
    settings = {QStringLiteral("PRAGMA journal_mode=WAL"),
                QStringLiteral("PRAGMA synchronous=NORMAL")};
  for (const QString& sql : settings)
    if (!q.exec(sql)) throw StoreError(q.lastError().text());
}

}  // namespace

}  // namespace sqlstore

std::unique_ptr<DirectoryStore> openStore(const StoreOptions& o) {
  using namespace sqlstore;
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
    // The error text is copied out before the handle is reset, and the handle is reset before the
    // connection is removed.
    const QString error = db.lastError().text();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(o.connectionName);
    throw StoreError(describe(o.url, error));
  }
  auto store = std::make_unique<SqlStore>(std::move(dialect), db);
  // Dropping the local handle leaves the store's as the one in use, so if the setup below throws,
  // the store's destructor can remove the connection.
  db = QSqlDatabase();
  try {
    prepareSession(store->backend(), o.connectionName);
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
