#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "common/UserInfo.h"

// A secret store that keeps passwords under a name (the desktop's keyring).
// Calls may answer later, from the event loop.
class PasswordStore {
 public:
  enum class Status { Found, NotFound, Unavailable };
  using ReadDone = std::function<void(Status status, const QString& password)>;
  using WriteDone = std::function<void(bool stored)>;

  virtual ~PasswordStore() = default;
  virtual void read(const QString& id, ReadDone done) = 0;
  virtual void write(const QString& id, const QString& password, WriteDone done) = 0;
  virtual void remove(const QString& id) = 0;
  // False when there is nowhere to keep a password beyond this run.
  virtual bool isAvailable() const { return true; }
};

// A store in memory that answers at once; `available` false plays a desktop
// without a keyring.
class MemoryPasswordStore final : public PasswordStore {
 public:
  bool available = true;
  QHash<QString, QString> secrets;

  void read(const QString& id, ReadDone done) override;
  void write(const QString& id, const QString& password, WriteDone done) override;
  void remove(const QString& id) override;
  bool isAvailable() const override { return available; }
};

// The program's passwords: what this run was told, in front of the secret
// store. Where no store answers, a password lives in this run's memory only.
// The store is asked on the calling thread.
class Passwords {
 public:
  explicit Passwords(PasswordStore* store = nullptr) : m_store(store) {}

  // Memory first, then the store; nothing when neither knows the key.
  void lookup(const userinfo::Key& key, std::function<void(std::optional<QString>)> done);
  // What this run already knows, without asking the store.
  std::optional<QString> known(const userinfo::Key& key) const;
  // Kept for this run; also written to the store when `remember`.
  void keep(const userinfo::Key& key, const QString& password, bool remember);
  // A URL field's "user:password@": the password is kept (see keep()) and the
  // field returned with "user@" only. Other fields come back unchanged.
  QString takeFrom(const QString& urlField, bool remember);
  // Whether a password can be kept beyond this run.
  bool canRemember() const { return m_store && m_store->isAvailable(); }
  // A refused password is not offered again in this run.
  void forget(const userinfo::Key& key);

  // The program's instance; memory only unless the program installs a store.
  static Passwords& instance();
  // Takes no ownership; nullptr restores the memory-only default.
  static void setInstance(Passwords* passwords);

 private:
  PasswordStore* m_store;
  mutable QMutex m_lock;  // fetches on other threads ask too
  QHash<QString, QString> m_run;
  QSet<QString> m_refused;
};
