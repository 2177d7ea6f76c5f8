/*
 * Checks that the password store, with no secret service to reach, reports failure from both write
 * and read and leaves no trace of the password on disk. initTestCase runs first and moves the
 * process's home, config, data and session bus into a temporary folder, which the one test then
 * searches file by file.
 */
#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "keyring/KeychainStore.h"

// Without a session bus no secret store answers: every call must say so, and
// nothing may land in a file in the clear instead.
class TestKeychainStore : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase();
  void withoutBackendNothingIsStoredInTheClear();

 private:
  QTemporaryDir m_home;
};

void TestKeychainStore::initTestCase() {
  QVERIFY(m_home.isValid());
  // Has to come before the store is built, so that a fallback file would land under m_home, where
  // the search below looks.
  qputenv("HOME", m_home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_home.path().toUtf8() + "/no-bus");
  qunsetenv("KDE_FULL_SESSION");
  qunsetenv("XDG_CURRENT_DESKTOP");
}

void TestKeychainStore::withoutBackendNothingIsStoredInTheClear() {
  KeychainStore store(QStringLiteral("OvistoTest"));
  QVERIFY(!store.isAvailable());
  const QString secret = QStringLiteral("s3cr3t-Pa55");
  // Empty means no answer yet, which a plain bool could not tell from a refusal.
  std::optional<bool> stored;
  store.write(QStringLiteral("http://admin@cam:80"), secret, [&](bool ok) { stored = ok; });
  QTRY_VERIFY_WITH_TIMEOUT(stored.has_value(), 30000);
  QVERIFY(!*stored);

  std::optional<PasswordStore::Status> status;
  store.read(QStringLiteral("http://admin@cam:80"),
             [&](PasswordStore::Status s, const QString&) { status = s; });
  QTRY_VERIFY_WITH_TIMEOUT(status.has_value(), 30000);
  QCOMPARE(*status, PasswordStore::Status::Unavailable);

  // Hidden is needed because a dot file or dot folder would otherwise be passed over.
  QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
  }
}

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
