#pragma once

// The SQL engines behind DirectoryStore. One class, its members kept by role:
// SqlStore.cpp the connection, its statements and the schema; SqlCams.cpp the
// published cams; SqlSubmissions.cpp submissions, moderation and thumbnails.

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>

#include "server/DirectoryStore.h"
#include "server/Migrations.h"

namespace sqlstore {

// What differs between the two engines.
struct Dialect {
  QString name;
  QString begin;
  QString insertCam;
  QString insertPending;
  QString urlIs;  // a condition on "url_key", with the key bound once or twice
  bool urlBoundTwice = false;
  QString indexSince;  // adds the cams after a seq to the word index, if it is not automatic
  QList<migrations::Step> steps;
};

Dialect sqliteDialect();
Dialect postgresqlDialect();

// Fields the replies and list files can carry.
bool servable(const CamRecord& cam);

qint64 now();

class SqlStore : public DirectoryStore {
 public:
  SqlStore(Dialect dialect, const QSqlDatabase& db);
  ~SqlStore() override;
  SqlStore(const SqlStore&) = delete;
  SqlStore& operator=(const SqlStore&) = delete;

  QString backend() const override { return m_d.name; }

  void migrate();
  void checkSchema();

  // SqlCams.cpp
  CamRecords category(const QString& category, int limit) override;
  CamRecords newest(int limit) override;
  CamRecords search(const QStringList& words, int limit) override;
  qint64 publishedVersion() override;
  bool remove(const QString& url) override;
  ImportResult import(const std::function<bool(CamRecord&)>& next) override;
  void forEachPublished(const std::function<void(const CamRecord&)>& visit) override;
  StoreStats stats() override;
  bool subscribe(std::function<void()> changed) override;

  // SqlSubmissions.cpp
  int attemptsSince(const QString& address, qint64 since) override;
  void recordAttempt(const QString& address, qint64 at) override;
  bool isKnown(const QString& url) override;
  bool addPending(const PendingCam& p) override;
  QList<PendingCam> pending() override;
  void addRefused(const PendingCam& p, const QString& reason) override;
  QList<RefusedCam> refused() override;
  qint64 pendingCount() override;
  Outcome approve(qint64 id) override;
  bool reject(qint64 id) override;
  void putThumbnail(const QString& url, const QByteArray& jpeg) override;
  QByteArray thumbnail(const QString& id) override;
  QSet<QString> thumbnails(const QStringList& ids) override;

  bool alive() override;

 private:
  [[noreturn]] static void fail(const QSqlError& e);
  [[noreturn]] static void fail(const QSqlQuery& q);

  bool isPostgresql() const { return m_d.name == QLatin1String("postgresql"); }

  // One prepared statement per text, kept for the connection's life.
  QSqlQuery& run(const QString& sql, const QVariantList& values = {});
  // Schema changes, which PostgreSQL does not prepare.
  void execute(const QString& sql);
  qint64 scalar(const QString& sql, const QVariantList& values = {});
  CamRecords cams(const QString& sql, const QVariantList& values);
  int schemaVersion();
  void fillUrlKeys();

  QVariantList urlValues(const QString& url) const {
    return m_d.urlBoundTwice ? QVariantList{url, url} : QVariantList{url};
  }
  bool insertCam(const CamRecord& c, qint64 at);
  // The insert statement for a number of cams at once.
  QString insertRows(int rows) const;
  void insertAll(const std::function<bool(CamRecord&)>& next, ImportResult& r);
  void flushRows(QSqlQuery& q, int rows, ImportResult& r);
  CamRecords searchNewestFirst(const QString& tsquery, int limit);
  // Lets PostgreSQL's planner walk a whole index or table, or not.
  void planWalks(bool allowed);
  qint64 lastSeq();
  void indexSince(qint64 seq);
  // The published cams changed: other processes rebuild their replies.
  void published();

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

}  // namespace sqlstore
