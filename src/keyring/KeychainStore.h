#pragma once

#include "common/PasswordStore.h"

// Passwords in the desktop's secret store (Secret Service, KWallet, ...)
// through QtKeychain. Never falls back to a file in the clear: without a
// backend every call answers Unavailable.
class KeychainStore final : public PasswordStore {
 public:
  explicit KeychainStore(const QString& service = QStringLiteral("Ovisto"));

  void read(const QString& id, ReadDone done) override;
  void write(const QString& id, const QString& password, WriteDone done) override;
  void remove(const QString& id) override;
  // A secret service or a wallet on the session bus, running or startable.
  bool isAvailable() const override;

 private:
  QString m_service;
};
