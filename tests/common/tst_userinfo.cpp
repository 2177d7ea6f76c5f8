#include <QTest>

#include "common/UserInfo.h"

class TestUserInfo : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void split_data();
  void split();
  void withUser_data();
  void withUser();
  void key_data();
  void key();
};

void TestUserInfo::split_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("hasPassword");
  QTest::addColumn<QString>("bare");
  QTest::addColumn<QString>("redacted");

  const QString x = QString(QChar(1));
  QTest::newRow("none") << "cam.example/a.jpg"
                        << ""
                        << "" << false << "cam.example/a.jpg"
                        << "cam.example/a.jpg";
  QTest::newRow("user and password") << "http://admin:secret@cam:8080/snap.jpg"
                                     << "admin"
                                     << "secret" << true << "http://cam:8080/snap.jpg"
                                     << "http://admin@cam:8080/snap.jpg";
  QTest::newRow("user only") << "admin@cam/snap.jpg"
                             << "admin"
                             << "" << false << "cam/snap.jpg"
                             << "admin@cam/snap.jpg";
  QTest::newRow("empty password") << "HTTPS://admin:@cam/"
                                  << "admin"
                                  << "" << true << "HTTPS://cam/"
                                  << "HTTPS://admin@cam/";
  QTest::newRow("@ and : in password") << "u:p@ss:w@rd@cam/x"
                                       << "u"
                                       << "p@ss:w@rd" << true << "cam/x"
                                       << "u@cam/x";
  QTest::newRow("percent-encoded") << "a%40b:p%2Fw%3a@cam/"
                                   << "a@b"
                                   << "p/w:" << true << "cam/"
                                   << "a%40b@cam/";
  QTest::newRow("@ in path only") << "cam/mail@home.jpg"
                                  << ""
                                  << "" << false << "cam/mail@home.jpg"
                                  << "cam/mail@home.jpg";
  QTest::newRow("@ in path, empty authority") << "///x@127.0.0.1:9/a.jpg"
                                              << ""
                                              << "" << false << "///x@127.0.0.1:9/a.jpg"
                                              << "///x@127.0.0.1:9/a.jpg";
  QTest::newRow("@ after an empty authority") << "http:///u:p@cam/a.jpg"
                                              << ""
                                              << "" << false << "http:///u:p@cam/a.jpg"
                                              << "http:///u:p@cam/a.jpg";
  QTest::newRow("@ in extra header only") << "cam/a.jpg" + x + "Cookie: a@b:c"
                                          << ""
                                          << "" << false << "cam/a.jpg" + x + "Cookie: a@b:c"
                                          << "cam/a.jpg" + x + "Cookie: a@b:c";
  QTest::newRow("extra header kept") << "u:pw@cam" + x + "Cookie: k=v"
                                     << "u"
                                     << "pw" << true << "cam" + x + "Cookie: k=v"
                                     << "u@cam" + x + "Cookie: k=v";
  QTest::newRow("ipv6") << "u:pw@[::1]:81/a"
                        << "u"
                        << "pw" << true << "[::1]:81/a"
                        << "u@[::1]:81/a";
}

void TestUserInfo::split() {
  QFETCH(QString, field);
  QFETCH(QString, user);
  QFETCH(QString, password);
  QFETCH(bool, hasPassword);
  QFETCH(QString, bare);
  QFETCH(QString, redacted);
  const userinfo::Parts p = userinfo::split(field);
  QCOMPARE(p.hasUser, !user.isEmpty());
  QCOMPARE(p.user, user);
  QCOMPARE(p.password, password);
  QCOMPARE(p.hasPassword, hasPassword);
  QCOMPARE(p.bare, bare);
  QCOMPARE(userinfo::redact(field), redacted);
  QVERIFY(password.isEmpty() || !userinfo::redact(field).contains(password));
  // Redacting twice changes nothing more.
  QCOMPARE(userinfo::redact(redacted), redacted);
}

void TestUserInfo::withUser_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("expected");
  QTest::newRow("add") << "http://cam/a.jpg"
                       << "admin"
                       << "http://admin@cam/a.jpg";
  QTest::newRow("replace with password") << "old:pw@cam/a.jpg"
                                         << "new"
                                         << "new@cam/a.jpg";
  QTest::newRow("remove") << "https://old@cam/a.jpg"
                          << ""
                          << "https://cam/a.jpg";
  QTest::newRow("encoded") << "cam"
                           << "a@b:c/d"
                           << "a%40b%3Ac%2Fd@cam";
}

void TestUserInfo::withUser() {
  QFETCH(QString, field);
  QFETCH(QString, user);
  QFETCH(QString, expected);
  QCOMPARE(userinfo::withUser(field, user), expected);
  QCOMPARE(userinfo::split(expected).user, user);
}

void TestUserInfo::key_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("id");  // empty: no key
  QTest::newRow("no user") << "cam/a.jpg"
                           << "";
  QTest::newRow("default port") << "admin:pw@Cam.Local/a.jpg"
                                << "http://admin@cam.local:80";
  QTest::newRow("http scheme") << "http://admin@cam:8080/a.jpg"
                               << "http://admin@cam:8080";
  QTest::newRow("https") << "https://admin@cam/a.jpg"
                         << "https://admin@cam:443";
  QTest::newRow("ipv6") << "u@[::1]:81"
                        << "http://u@[::1]:81";
  QTest::newRow("user needing encoding") << "a%40b@cam"
                                         << "http://a%40b@cam:80";
}

void TestUserInfo::key() {
  QFETCH(QString, field);
  QFETCH(QString, id);
  const std::optional<userinfo::Key> k = userinfo::keyOf(field);
  QCOMPARE(k.has_value(), !id.isEmpty());
  if (k) QCOMPARE(k->id(), id);
}

QTEST_APPLESS_MAIN(TestUserInfo)
#include "tst_userinfo.moc"
