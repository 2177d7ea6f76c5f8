/*
 * Runs each read, write and removal as a QtKeychain job of its own, prepared by makeJob() and
 * started without waiting. For reads and writes the job's finished signal later turns its error
 * code into the callback's answer, so the calling thread needs a running event loop. isAvailable()
 * starts no job and asks the session bus directly.
 */
#include "keyring/KeychainStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "keyring/Log.h"

KeychainStore::KeychainStore(const QString& service) : m_service(service) {}

namespace {

template <typename JobType>
JobType* makeJob(const QString& service, const QString& id) {
  auto* job = new JobType(service);
  // The job deletes itself once finished, so callers must not keep or delete the pointer.
  job->setAutoDelete(true);
  // Without a backend the job then fails instead of storing the password unencrypted.
  job->setInsecureFallback(false);
  job->setKey(id);
  return job;
}

}  // namespace

void KeychainStore::read(const QString& id, ReadDone done) {
  auto* job = makeJob<QKeychain::ReadPasswordJob>(m_service, id);
  // Connected before start() so that the result cannot be missed; the callback lives in the
  // connection and goes away with the job.
  QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)] {
    switch (job->error()) {
      case QKeychain::NoError:
        done(Status::Found, job->textData());
        break;
      case QKeychain::EntryNotFound:
        done(Status::NotFound, QString());
        break;
      default:
        // Any other error is kept apart from NotFound, so a store that could not be read is not
        // taken for one without the entry.
        qCInfo(lcKeyring, "secret store not read: %s", qUtf8Printable(job->errorString()));
        done(Status::Unavailable, QString());
        break;
    }
  });
  job->start();
}

void KeychainStore::write(const QString& id, const QString& password, WriteDone done) {
  auto* job = makeJob<QKeychain::WritePasswordJob>(m_service, id);
  job->setTextData(password);
  QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)] {
    const bool ok = job->error() == QKeychain::NoError;
    if (!ok)
      qCWarning(lcKeyring, "secret store not written: %s", qUtf8Printable(job->errorString()));
    // A write may come without a callback, whereas read() calls its own unchecked.
    if (done) done(ok);
  });
  job->start();
}

bool KeychainStore::isAvailable() const {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
  if (!names) return false;
  // The bus can start these services on demand, so one that is not running yet still counts.
  const QStringList startable = names->activatableServiceNames().value();
  for (const char* service :
       {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5"}) {
    const QString name = QString::fromLatin1(service);
    if (names->isServiceRegistered(name).value() || startable.contains(name)) return true;
  }
  return false;
}

void KeychainStore::remove(const QString& id) {
  // Nothing listens for the result, so a failed removal is neither reported nor logged.
  makeJob<QKeychain::DeletePasswordJob>(m_service, id)->start();
}
