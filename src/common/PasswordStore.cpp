/*
 * Answers password requests from a map kept for the run, and from a store behind it when the map
 * has nothing. keep() fills the map and lifts a refusal, while forget() empties the entry and
 * marks it refused, which stops lookup() from asking the store again. One mutex guards the map and
 * the refused set, and it is released before the store or a callback is called.
 * MemoryPasswordStore answers within the call itself, so a callback may run before lookup()
 * returns.
 */
#include "common/PasswordStore.h"

void MemoryPasswordStore::read(const QString& id, ReadDone done) {
  if (!available) return done(Status::Unavailable, QString());
  const auto it = secrets.constFind(id);
  if (it == secrets.constEnd()) return done(Status::NotFound, QString());
  done(Status::Found, it.value());
}

void MemoryPasswordStore::write(const QString& id, const QString& password, WriteDone done) {
  if (available) secrets.insert(id, password);
  if (done) done(available);
}

void MemoryPasswordStore::remove(const QString& id) {
  if (available) secrets.remove(id);
}

void Passwords::lookup(const userinfo::Key& key, std::function<void(std::optional<QString>)> done) {
  const QString id = key.id();
  {
    QMutexLocker lock(&m_lock);
    const auto it = m_run.constFind(id);
    if (it != m_run.constEnd()) {
      // A copy: the map may change once the lock is gone.
      const QString password = it.value();  // NOLINT(performance-unnecessary-copy-initialization)
      // The callback may call keep() or forget(), which take the same lock and would otherwise
      // deadlock.
      lock.unlock();
      return done(password);
    }
    // forget() leaves the store's own entry alone, so without this check the refused password
    // would come straight back.
    if (!m_store || m_refused.contains(id)) {
      lock.unlock();
      return done(std::nullopt);
    }
  }
  m_store->read(
      id, [this, id, done = std::move(done)](PasswordStore::Status status, const QString& pw) {
        // Locks anew because lookup() let go before asking the store. The callback holds this, so
        // the object must outlive a pending read.
        QMutexLocker lock(&m_lock);
        // A store that answers late loses to what the user typed meanwhile.
        if (const auto it = m_run.constFind(id); it != m_run.constEnd()) {
          // Copied: the lock is released before it is used.
          const QString typed = it.value();  // NOLINT(performance-unnecessary-copy-initialization)
          lock.unlock();
          return done(typed);
        }
        // Nothing is noted for a missing password or an unavailable store, so the next lookup asks
        // again.
        if (status != PasswordStore::Status::Found) {
          lock.unlock();
          return done(std::nullopt);
        }
        // Read once per run; later fetches answer from memory at once.
        if (!m_refused.contains(id)) m_run.insert(id, pw);
        lock.unlock();
        done(pw);
      });
}

// Looks only in memory; std::nullopt can also mean that the store has not been asked yet.
std::optional<QString> Passwords::known(const userinfo::Key& key) const {
  const QMutexLocker lock(&m_lock);
  const auto it = m_run.constFind(key.id());
  return it == m_run.constEnd() ? std::nullopt : std::optional<QString>(it.value());
}

void Passwords::keep(const userinfo::Key& key, const QString& password, bool remember) {
  const QString id = key.id();
  {
    const QMutexLocker lock(&m_lock);
    m_run.insert(id, password);
    m_refused.remove(id);
  }
  // Written outside the lock, with an empty callback: the result of the write is not reported.
  if (remember && m_store) m_store->write(id, password, {});
}

QString Passwords::takeFrom(const QString& urlField, bool remember) {
  const userinfo::Parts parts = userinfo::split(urlField);
  if (!parts.hasPassword) return urlField;
  // When no key can be made from the field, the password is not kept, but the field is still
  // redacted.
  if (const std::optional<userinfo::Key> key = userinfo::keyOf(urlField))
    keep(*key, parts.password, remember);
  return userinfo::redact(urlField);
}

void Passwords::forget(const userinfo::Key& key) {
  const QString id = key.id();
  const QMutexLocker lock(&m_lock);
  m_run.remove(id);
  m_refused.insert(id);
}

namespace {

Passwords* g_installed = nullptr;

}  // namespace

Passwords& Passwords::instance() {
  static Passwords memoryOnly;
  return g_installed ? *g_installed : memoryOnly;
}

// Only the pointer is kept and nothing here deletes it, so the object must stay alive while
// installed; nullptr brings back the built-in instance.
void Passwords::setInstance(Passwords* passwords) { g_installed = passwords; }
