#include "keyring/KeychainStore.h"

#include <qt6keychain/keychain.h>

#include "keyring/Log.h"

KeychainStore::KeychainStore(const QString& service) : m_service(service) {}

namespace {

template <typename JobType>
JobType* makeJob(const QString& service, const QString& id) {
  auto* job = new JobType(service);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(id);
  return job;
}

}  // namespace

void KeychainStore::read(const QString& id, ReadDone done) {
  auto* job = makeJob<QKeychain::ReadPasswordJob>(m_service, id);
  QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)] {
    switch (job->error()) {
      case QKeychain::NoError:
        done(Status::Found, job->textData());
        break;
      case QKeychain::EntryNotFound:
        done(Status::NotFound, QString());
        break;
      default:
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
    if (done) done(ok);
  });
  job->start();
}

void KeychainStore::remove(const QString& id) {
  makeJob<QKeychain::DeletePasswordJob>(m_service, id)->start();
}
