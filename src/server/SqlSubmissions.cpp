// Submissions, the operator's moderation and the cams' thumbnails.

#include <QVariant>

#include "server/SqlStore.h"
#include "server/Thumbnail.h"
#include "server/UrlKey.h"

namespace sqlstore {

// An attempt made exactly at since is counted.
int SqlStore::attemptsSince(const QString& address, qint64 since) {
  return int(scalar(QStringLiteral("SELECT COUNT(*) FROM attempts WHERE address = ? AND at >= ?"),
                    {address, since}));
}

// Old attempts from all addresses go first: with at = 10000, those before 6400 are deleted. Counts
// from attemptsSince therefore reach back no more than an hour before the latest recorded attempt.
void SqlStore::recordAttempt(const QString& address, qint64 at) {
  transaction([&] {
    run(QStringLiteral("DELETE FROM attempts WHERE at < ?"), {at - 3600});
    run(QStringLiteral("INSERT INTO attempts (address, at) VALUES (?, ?)"), {address, at});
  });
}

// The condition stands in both subqueries, so the values are bound once for each: two in all for
// SQLite, four for PostgreSQL. Their order is no concern, since they are all the same key.
bool SqlStore::isKnown(const QString& url) {
  const QVariantList bound = urlValues(urlkey::of(url)) + urlValues(urlkey::of(url));
  return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM cams WHERE %1) + "
                               "(SELECT COUNT(*) FROM pending WHERE %1)")
                    .arg(m_d.urlIs),
                bound) > 0;
}

// A url already published or waiting gives false. The insert can still skip a row if another
// connection added the key after isKnown looked, so the affected row count decides the result.
bool SqlStore::addPending(const PendingCam& p) {
  bool added = false;
  transaction([&] {
    if (isKnown(p.cam.url)) return;
    added = run(m_d.insertPending, {p.cam.category, p.cam.name, p.cam.url, p.address, p.submittedAt,
                                    urlkey::of(p.cam.url)})
                .numRowsAffected() == 1;
  });
  return added;
}

// The selected columns follow the field order of PendingCam, with category, name and url forming
// the nested cam.
QList<PendingCam> SqlStore::pending() {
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

// Trimming goes by id, not by counting rows: a highest id of 10005 removes ids up to 5. In a short
// or empty table the bound is zero or less, so nothing goes.
void SqlStore::addRefused(const PendingCam& p, const QString& reason) {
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

QList<RefusedCam> SqlStore::refused() {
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

qint64 SqlStore::pendingCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM pending")); }

// An unknown id changes nothing and gives NoSuchId. A cam that is already listed still leaves the
// pending table, but published is called only when one was really added.
DirectoryStore::Outcome SqlStore::approve(qint64 id) {
  Outcome outcome = Outcome::NoSuchId;
  transaction([&] {
    QSqlQuery& q =
        run(QStringLiteral("SELECT category, name, url FROM pending WHERE id = ?"), {id});
    if (!q.next()) return;
    const CamRecord cam{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    q.finish();
    // The last seq must be read before the insert, or indexSince would take the new cam for one
    // already indexed.
    const qint64 last = lastSeq();
    outcome = insertCam(cam, now()) ? Outcome::Done : Outcome::AlreadyListed;
    indexSince(last);
    run(QStringLiteral("DELETE FROM pending WHERE id = ?"), {id});
    if (outcome == Outcome::Done) published();
  });
  return outcome;
}

bool SqlStore::reject(qint64 id) {
  bool rejected = false;
  transaction([&] {
    QSqlQuery& q = run(QStringLiteral("SELECT url FROM pending WHERE id = ?"), {id});
    if (!q.next()) return;
    const QString url = q.value(0).toString();
    q.finish();
    // The thumbnail's id is derived from the url, so the url is read before the pending row is
    // deleted. approve leaves the picture in place for the published cam.
    run(QStringLiteral("DELETE FROM thumbnails WHERE id = ?"), {thumbnail::idOf(url)});
    rejected = run(QStringLiteral("DELETE FROM pending WHERE id = ?"), {id}).numRowsAffected() > 0;
  });
  return rejected;
}

// A second picture for the same url replaces the first.
void SqlStore::putThumbnail(const QString& url, const QByteArray& jpeg) {
  run(QStringLiteral("INSERT INTO thumbnails (id, jpeg) VALUES (?, ?) "
                     "ON CONFLICT (id) DO UPDATE SET jpeg = excluded.jpeg"),
      {thumbnail::idOf(url), jpeg});
}

// An empty array means there is no picture, which StoreAnswers turns into a 404 reply.
QByteArray SqlStore::thumbnail(const QString& id) {
  QSqlQuery& q = run(QStringLiteral("SELECT jpeg FROM thumbnails WHERE id = ?"), {id});
  QByteArray out = q.next() ? q.value(0).toByteArray() : QByteArray();
  q.finish();
  return out;
}

// Returns those of the ids that have a picture. An empty list returns early because PostgreSQL
// rejects "IN ()".
QSet<QString> SqlStore::thumbnails(const QStringList& ids) {
  QSet<QString> out;
  if (ids.isEmpty()) return out;
  QVariantList bound;
  for (const QString& id : ids) bound += id;
  QStringList marks(ids.size(), QStringLiteral("?"));
  // Three ids give "?,?,?", so each different number of ids makes its own text and its own
  // prepared statement in run's cache.
  QSqlQuery& q = run(QStringLiteral("SELECT id FROM thumbnails WHERE id IN (%1)")
                         .arg(marks.join(QLatin1Char(','))),
                     bound);
  while (q.next()) out.insert(q.value(0).toString());
  q.finish();
  return out;
}

}  // namespace sqlstore
