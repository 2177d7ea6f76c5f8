#include <QTest>

#include "common/PasswordStore.h"

namespace {

userinfo::Key key(const char* field) { return *userinfo::keyOf(QString::fromLatin1(field)); }

std::optional<QString> lookup(Passwords& passwords, const userinfo::Key& k) {
  std::optional<QString> got;
  bool answered = false;
  passwords.lookup(k, [&](const std::optional<QString>& pw) {
    got = pw;
    answered = true;
  });
  if (!answered) qFatal("the memory store answers at once");
  return got;
}

// A keyring that answers only when told, as one that first asks to be
// unlocked: reads wait, and a write lands when it is answered.
class LateStore final : public PasswordStore {
 public:
  QList<std::function<void()>> pending;
  QHash<QString, QString> secrets;

  void read(const QString& id, ReadDone done) override {
    pending.append([this, id, done] {
      const auto it = secrets.constFind(id);
      if (it == secrets.constEnd()) return done(Status::NotFound, QString());
      done(Status::Found, it.value());
    });
  }
  void write(const QString& id, const QString& password, WriteDone done) override {
    pending.append([this, id, password, done] {
      secrets.insert(id, password);
      if (done) done(true);
    });
  }
  void remove(const QString& id) override { secrets.remove(id); }
  void answerAll() {
    while (!pending.isEmpty()) pending.takeFirst()();
  }
};

}  // namespace

class TestPasswords : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void keyringKeepsRememberedPasswords();
  void withoutKeyringThisRunRemembers();
  void notRememberedStaysInMemory();
  void refusedPasswordIsNotOfferedAgain();
  void keysSeparateSchemeUserHostAndPort();
  void aLateKeyringLosesToWhatWasTyped();
  void rememberNeedsAStore();
};

// The password typed while the keyring still prompts is the one used, at
// once, and goes to the keyring when it answers.
void TestPasswords::aLateKeyringLosesToWhatWasTyped() {
  LateStore store;
  Passwords run(&store);
  std::optional<std::optional<QString>> got;
  run.lookup(key("admin@cam/a.jpg"), [&](const std::optional<QString>& pw) { got = pw; });
  QVERIFY(!got);  // the keyring has not answered
  run.keep(key("admin@cam/a.jpg"), QStringLiteral("typed"), true);
  QCOMPARE(run.known(key("admin@cam/a.jpg")), std::optional<QString>("typed"));
  store.answerAll();
  QCOMPARE(*got, std::optional<QString>("typed"));
  QCOMPARE(store.secrets.value(QStringLiteral("http://admin@cam:80")), QStringLiteral("typed"));
}

void TestPasswords::rememberNeedsAStore() {
  QVERIFY(!Passwords().canRemember());
  MemoryPasswordStore store;
  QVERIFY(Passwords(&store).canRemember());
  store.available = false;
  QVERIFY(!Passwords(&store).canRemember());
}

void TestPasswords::keyringKeepsRememberedPasswords() {
  MemoryPasswordStore store;
  {
    Passwords run(&store);
    run.keep(key("admin@cam:8080/a.jpg"), QStringLiteral("pw1"), true);
  }
  QCOMPARE(store.secrets.value(QStringLiteral("http://admin@cam:8080")), QStringLiteral("pw1"));
  // The next run finds it in the keyring.
  Passwords next(&store);
  QCOMPARE(lookup(next, key("http://admin@CAM:8080/other.jpg")), std::optional<QString>("pw1"));
  QCOMPARE(lookup(next, key("admin@cam/a.jpg")), std::nullopt);
}

void TestPasswords::withoutKeyringThisRunRemembers() {
  MemoryPasswordStore store;
  store.available = false;
  Passwords run(&store);
  QCOMPARE(lookup(run, key("admin@cam/a.jpg")), std::nullopt);
  run.keep(key("admin@cam/a.jpg"), QStringLiteral("pw"), true);
  QVERIFY(store.secrets.isEmpty());
  QCOMPARE(lookup(run, key("admin@cam/a.jpg")), std::optional<QString>("pw"));
  Passwords next(&store);
  QCOMPARE(lookup(next, key("admin@cam/a.jpg")), std::nullopt);
}

void TestPasswords::notRememberedStaysInMemory() {
  MemoryPasswordStore store;
  Passwords run(&store);
  run.keep(key("admin@cam/a.jpg"), QStringLiteral("pw"), false);
  QVERIFY(store.secrets.isEmpty());
  QCOMPARE(lookup(run, key("admin@cam/a.jpg")), std::optional<QString>("pw"));
}

void TestPasswords::refusedPasswordIsNotOfferedAgain() {
  MemoryPasswordStore store;
  store.secrets.insert(QStringLiteral("http://admin@cam:80"), QStringLiteral("old"));
  Passwords run(&store);
  QCOMPARE(lookup(run, key("admin@cam/")), std::optional<QString>("old"));
  run.forget(key("admin@cam/"));
  QCOMPARE(lookup(run, key("admin@cam/")), std::nullopt);
  run.keep(key("admin@cam/"), QStringLiteral("new"), true);
  QCOMPARE(lookup(run, key("admin@cam/")), std::optional<QString>("new"));
  QCOMPARE(store.secrets.value(QStringLiteral("http://admin@cam:80")), QStringLiteral("new"));
}

void TestPasswords::keysSeparateSchemeUserHostAndPort() {
  MemoryPasswordStore store;
  Passwords run(&store);
  run.keep(key("admin@cam/"), QStringLiteral("a"), true);
  for (const char* other : {"https://admin@cam/", "guest@cam/", "admin@cam2/", "admin@cam:81/"})
    QCOMPARE(lookup(run, key(other)), std::nullopt);
  QCOMPARE(lookup(run, key("http://admin:typed@cam:80/x")), std::optional<QString>("a"));
}

QTEST_APPLESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
