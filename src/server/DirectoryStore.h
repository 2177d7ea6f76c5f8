#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "server/CamRecord.h"

// A database failure, with a message for the operator.
class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

struct ImportResult {
  qint64 added = 0;
  qint64 duplicates = 0;  // already listed
  qint64 skipped = 0;     // fields the replies cannot carry
};

struct StoreStats {
  qint64 published = 0;
  qint64 pending = 0;
  int schemaVersion = 0;
  QList<QPair<QString, qint64>> categories;  // published cams per category
};

// Where the directory keeps its cams. Every failure throws StoreError.
// One object is one connection and is used on one thread only.
class DirectoryStore {
 public:
  virtual ~DirectoryStore() = default;

  // "sqlite" or "postgresql".
  virtual QString backend() const = 0;

  // The published cams, most recently approved first, at most limit of them.
  virtual CamRecords category(const QString& category, int limit) = 0;
  virtual CamRecords newest(int limit) = 0;
  // Cams whose name, category or host holds every word.
  virtual CamRecords search(const QStringList& words, int limit) = 0;

  // Grows whenever the published cams change.
  virtual qint64 publishedVersion() = 0;

  // Submissions.
  virtual int attemptsSince(const QString& address, qint64 since) = 0;
  virtual void recordAttempt(const QString& address, qint64 at) = 0;
  // Listed or pending, by the URL's key (see UrlKey.h).
  virtual bool isKnown(const QString& url) = 0;
  // False when the URL became known meanwhile.
  virtual bool addPending(const PendingCam& cam) = 0;

  // Operator commands.
  virtual QList<PendingCam> pending() = 0;
  virtual qint64 pendingCount() = 0;
  // Submissions the picture check turned down, oldest first.
  virtual void addRefused(const PendingCam& cam, const QString& reason) = 0;
  virtual QList<RefusedCam> refused() = 0;
  enum class Outcome { Done, NoSuchId, AlreadyListed };
  virtual Outcome approve(qint64 id) = 0;
  virtual bool reject(qint64 id) = 0;
  virtual bool remove(const QString& url) = 0;
  // Small pictures by thumbnail id (see Thumbnail.h); rejecting or removing
  // a cam drops its own.
  virtual void putThumbnail(const QString& url, const QByteArray& jpeg) = 0;
  virtual QByteArray thumbnail(const QString& id) = 0;  // empty when none
  // Which of these ids have one.
  virtual QSet<QString> thumbnails(const QStringList& ids) = 0;
  // Published at once in one transaction; next() fills the next cam and
  // returns false at the end.
  virtual ImportResult import(const std::function<bool(CamRecord&)>& next) = 0;
  // Every published cam, oldest approval first.
  virtual void forEachPublished(const std::function<void(const CamRecord&)>& visit) = 0;
  virtual StoreStats stats() = 0;

  // Calls changed() when another process changes the published cams; false
  // when the backend has no such notice (the caller then polls).
  virtual bool subscribe(std::function<void()> changed) = 0;
  // A cheap round trip; false when the connection is gone.
  virtual bool alive() = 0;
};

struct StoreOptions {
  QString url;                   // "sqlite:PATH" or "postgresql://..."
  QString connectionName;        // unique per connection
  bool createIfMissing = false;  // SQLite: make a new file
  bool migrate = true;           // create or upgrade the schema
};

// Opens and, when asked, migrates. Throws StoreError with a clear message
// when the database is missing, locked or unreachable.
std::unique_ptr<DirectoryStore> openStore(const StoreOptions& options);

// The default database: directory.db in the program directory.
QString defaultDatabaseUrl();
