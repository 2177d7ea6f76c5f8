/*
 * Checks how authentication challenges are read, how one of them is picked, and what Authorization
 * value answers it. Challenge lines go through parseChallenges(), the list goes to
 * Answer::strongest(), and the chosen Answer then writes a header for a method, path, user and
 * password. An Answer carries state: its nonce count rises with each header, so the order of calls
 * matters in the tests that ask twice. The last test keeps an Answer in an AnswerCache and follows
 * that count across calls. Headers are checked by feeding them back through the same challenge
 * parser.
 */
#include <QCryptographicHash>
#include <QSet>
#include <QTest>

#include "net/HttpAuth.h"

using httpauth::Algorithm;
using httpauth::Answer;
using httpauth::Challenge;

Q_DECLARE_METATYPE(Algorithm)

namespace {

// RFC 7616's worked example, offered once per algorithm.
QString rfcChallenge(const char* algorithm) {
  // The server offers both auth and auth-int here, while the answer is expected to name auth
  // alone.
  return QStringLiteral(
             "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=%1, "
             "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
             "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"")
      .arg(QLatin1String(algorithm));
}

// The parameters of an Authorization value, quotes removed.
QMap<QString, QString> params(const QByteArray& authorization) {
  // An Authorization value has the same shape as a challenge, a scheme and then name=value pairs,
  // so the challenge parser can read it. If it does not parse to exactly one challenge the map
  // stays empty, and the comparisons with expected values in the callers fail.
  QMap<QString, QString> out;
  const QList<Challenge> parsed = httpauth::parseChallenges({QString::fromUtf8(authorization)});
  if (parsed.size() == 1) out = parsed.first().params;
  return out;
}

}  // namespace

class TestHttpAuth : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void parse_data();
  void parse();
  void strongest_data();
  void strongest();
  void rfcDigestExample_data();
  void rfcDigestExample();
  void basicRfcExample();
  void ncCountsAndCnonceIsFresh();
  void sessKeepsItsClientNonce();
  void legacyDigestWithoutQop();
  void quotesInNamesAreEscaped();
  void cacheKeysAreProtectionSpaces();
};

// Rows of raw header lines and the challenges they should give. Scheme and parameter names come
// out in lower case, values keep theirs. The parameters sit in a QMap, so they are listed in key
// order and not in the order sent: "realm=r, nonce=n" is expected as "nonce=n;realm=r".
void TestHttpAuth::parse_data() {
  QTest::addColumn<QStringList>("values");
  // Each challenge as "scheme|token68|name=value;name=value".
  QTest::addColumn<QStringList>("expected");

  QTest::newRow("basic") << QStringList{"Basic realm=\"cam\""} << QStringList{"basic||realm=cam"};
  QTest::newRow("scheme case") << QStringList{"bAsIc REALM=x"} << QStringList{"basic||realm=x"};
  QTest::newRow("bare scheme") << QStringList{"Negotiate"} << QStringList{"negotiate||"};
  // The trailing == belongs to the token68 and must not be read as a parameter with an empty name
  // or value.
  QTest::newRow("token68") << QStringList{"Negotiate abc+/9=="}
                           << QStringList{"negotiate|abc+/9==|"};
  // A comma parts both parameters and challenges. The one inside the quotes is plain text, and
  // "Digest realm=r" after a comma starts a new challenge because a word and a space come before
  // the name.
  QTest::newRow("two in one value")
      << QStringList{"Basic realm=\"a, b\", Digest realm=r, nonce=\"n\""}
      << QStringList{"basic||realm=a, b", "digest||nonce=n;realm=r"};
  // type=1 and title stay with the first challenge, since each is a name directly followed by "=".
  // The escaped quotes inside title lose their backslashes.
  QTest::newRow("three with bare middle")
      << QStringList{"Newauth realm=\"apps\", type=1, title=\"Login to \\\"apps\\\"\", Basic "
                     "realm=\"simple\""}
      << QStringList{"newauth||realm=apps;title=Login to \"apps\";type=1", "basic||realm=simple"};
  QTest::newRow("two lines") << QStringList{"Digest realm=r, nonce=n", "Basic realm=r"}
                             << QStringList{"digest||nonce=n;realm=r", "basic||realm=r"};
  QTest::newRow("spaces round =") << QStringList{"Basic realm = \"x\" , charset=UTF-8"}
                                  << QStringList{"basic||charset=UTF-8;realm=x"};
  QTest::newRow("empty list items")
      << QStringList{", , Basic realm=x ,, "} << QStringList{"basic||realm=x"};
  QTest::newRow("escaped backslash")
      << QStringList{"Basic realm=\"a\\\\b\""} << QStringList{"basic||realm=a\\b"};
  // An empty quoted value is still a value, so the parameter is kept with nothing after its "=".
  QTest::newRow("empty quoted") << QStringList{"Basic realm=\"\""} << QStringList{"basic||realm="};
  QTest::newRow("unterminated quote") << QStringList{"Basic realm=\"cam"} << QStringList{};
  QTest::newRow("no scheme") << QStringList{"=realm"} << QStringList{};
  // A repeated parameter drops the whole challenge instead of letting the first or the last value
  // win.
  QTest::newRow("duplicate parameter") << QStringList{"Digest nonce=a, nonce=b"} << QStringList{};
  QTest::newRow("junk after value") << QStringList{"Basic realm=\"x\" junk"} << QStringList{};
  QTest::newRow("control byte") << QStringList{"Basic realm=\"a\x01\""} << QStringList{};
  QTest::newRow("scheme glued to quote") << QStringList{"Basic\"x\""} << QStringList{};
  // Each header line is parsed by itself, so the open quote in the first line does not swallow the
  // good challenge in the second.
  QTest::newRow("bad line, good line")
      << QStringList{"Digest realm=\"", "Basic realm=ok"} << QStringList{"basic||realm=ok"};
  QTest::newRow("empty") << QStringList{""} << QStringList{};
}

void TestHttpAuth::parse() {
  QFETCH(QStringList, values);
  QFETCH(QStringList, expected);
  QStringList got;
  for (const Challenge& c : httpauth::parseChallenges(values)) {
    QStringList ps;
    // Walking the QMap gives sorted keys, which is the order the expected strings are written in.
    for (auto it = c.params.begin(); it != c.params.end(); ++it)
      ps << it.key() + QLatin1Char('=') + it.value();
    got << c.scheme + QLatin1Char('|') + c.token68 + QLatin1Char('|') + ps.join(QLatin1Char(';'));
  }
  QCOMPARE(got, expected);
}

// Rows of offers and the one to be answered. The order of strength is SHA-256, then MD5, then
// Basic, wherever each stands in the list. The realms differ between the shared offers, "s", "d"
// and "b", so the realm alone shows which one was taken.
void TestHttpAuth::strongest_data() {
  QTest::addColumn<QStringList>("values");
  QTest::addColumn<QString>("picked");  // "basic", an algorithm name, or "" for none
  QTest::addColumn<QString>("realm");

  const QString md5 = QStringLiteral("Digest realm=\"d\", nonce=\"n\", qop=\"auth\"");
  const QString sha =
      QStringLiteral("Digest realm=\"s\", nonce=\"n\", qop=auth, algorithm=SHA-256");
  const QString basic = QStringLiteral("Basic realm=\"b\"");
  QTest::newRow("basic alone") << QStringList{basic} << "basic"
                               << "b";
  QTest::newRow("digest beats basic") << QStringList{basic, md5} << "MD5"
                                      << "d";
  QTest::newRow("sha beats md5, either order") << QStringList{sha, md5} << "SHA-256"
                                               << "s";
  // Both offers share one header value here, weaker one first, so neither position nor line
  // decides the choice.
  QTest::newRow("md5 then sha") << QStringList{md5 + ", " + sha} << "SHA-256"
                                << "s";
  QTest::newRow("md5-sess") << QStringList{"Digest realm=r, nonce=n, qop=auth, algorithm=MD5-sess"}
                            << "MD5-sess"
                            << "r";
  // The algorithm is matched without regard to case and written back in its usual spelling:
  // sha-256-SESS comes out as SHA-256-sess.
  QTest::newRow("sha-256-sess")
      << QStringList{"Digest realm=r, nonce=n, qop=auth, algorithm=sha-256-SESS"} << "SHA-256-sess"
      << "r";
  QTest::newRow("unknown algorithm alone")
      << QStringList{"Digest realm=r, nonce=n, qop=auth, algorithm=SHA-512-256"} << ""
      << "";
  // A Digest offer that cannot be answered is passed over, and the choice falls to Basic instead
  // of failing.
  QTest::newRow("unknown algorithm, then basic")
      << QStringList{"Digest realm=r, nonce=n, qop=auth, algorithm=SHA-512-256", basic} << "basic"
      << "b";
  // Only auth is answered; auth-int, which also covers the message body, leaves nothing to pick
  // when it stands alone.
  QTest::newRow("auth-int only") << QStringList{"Digest realm=r, nonce=n, qop=\"auth-int\""} << ""
                                 << "";
  QTest::newRow("no nonce") << QStringList{"Digest realm=r, qop=auth"} << ""
                            << "";
  QTest::newRow("no realm") << QStringList{"Digest nonce=n, qop=auth"} << ""
                            << "";
  // The -sess variants mix a client nonce into the key, and that nonce is sent only together with
  // qop, so without qop there is no usable answer.
  QTest::newRow("sess without qop")
      << QStringList{"Digest realm=r, nonce=n, algorithm=MD5-sess"} << ""
      << "";
  QTest::newRow("unknown schemes") << QStringList{"NTLM", "Negotiate", "Bearer realm=x"} << ""
                                   << "";
  QTest::newRow("malformed") << QStringList{"Digest realm=\"r, nonce=n"} << ""
                             << "";
  QTest::newRow("nothing") << QStringList{} << ""
                           << "";
}

void TestHttpAuth::strongest() {
  QFETCH(QStringList, values);
  QFETCH(QString, picked);
  QFETCH(QString, realm);
  const std::optional<Answer> a = Answer::strongest(httpauth::parseChallenges(values));
  if (picked.isEmpty()) {
    // An empty name in the table stands for no answer at all, and there is then no realm to
    // compare.
    QVERIFY(!a);
    return;
  }
  QVERIFY(a);
  QCOMPARE(a->realm(), realm);
  if (picked == QLatin1String("basic")) {
    QVERIFY(a->isBasic());
  } else {
    QVERIFY(!a->isBasic());
    // The Answer is const here and writing a header advances its count, so a copy writes it. The
    // algorithm is then read back from the header text.
    const QByteArray header = Answer(*a).authorization("GET", "/", "u", "p");
    QCOMPARE(params(header).value(QStringLiteral("algorithm")), picked);
  }
}

void TestHttpAuth::rfcDigestExample_data() {
  QTest::addColumn<QString>("algorithm");
  QTest::addColumn<QString>("response");
  QTest::newRow("MD5") << "MD5"
                       << "8ca523f5e9506fed4657c9700eebdbec";
  QTest::newRow("SHA-256") << "SHA-256"
                           << "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1";
}

void TestHttpAuth::rfcDigestExample() {
  QFETCH(QString, algorithm);
  QFETCH(QString, response);
  std::optional<Answer> a =
      Answer::strongest(httpauth::parseChallenges({rfcChallenge(algorithm.toLatin1())}));
  QVERIFY(a);
  // A Digest response depends on the client nonce, which is otherwise made fresh. Fixing it lets
  // the response be compared with a known value.
  a->setCnonceSource([] { return QByteArray("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"); });
  const QByteArray header = a->authorization("GET", "/dir/index.html", "Mufasa", "Circle of Life");
  // The scheme is checked on the raw bytes, because params() returns the parameters without it.
  QVERIFY(header.startsWith("Digest "));
  const QMap<QString, QString> p = params(header);
  QCOMPARE(p.value("username"), QStringLiteral("Mufasa"));
  QCOMPARE(p.value("realm"), QStringLiteral("http-auth@example.org"));
  QCOMPARE(p.value("uri"), QStringLiteral("/dir/index.html"));
  QCOMPARE(p.value("algorithm"), algorithm);
  QCOMPARE(p.value("nonce"), QStringLiteral("7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v"));
  QCOMPARE(p.value("nc"), QStringLiteral("00000001"));
  QCOMPARE(p.value("cnonce"), QStringLiteral("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"));
  QCOMPARE(p.value("qop"), QStringLiteral("auth"));
  // This one value covers user, realm, password, method, path, nonce, count, client nonce and qop
  // together; a slip in any of them changes the whole hash.
  QCOMPARE(p.value("response"), response);
  QCOMPARE(p.value("opaque"), QStringLiteral("FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS"));
  // qop, nc and algorithm are tokens, never quoted.
  QVERIFY(header.contains(", qop=auth"));
  // A quoted count would read the same through params(), so the missing quotes can be seen only in
  // the raw header.
  QVERIFY(header.contains(", nc=00000001"));
}

void TestHttpAuth::basicRfcExample() {
  std::optional<Answer> a =
      Answer::strongest(httpauth::parseChallenges({QStringLiteral("Basic realm=\"WallyWorld\"")}));
  QVERIFY(a);
  // Basic is the Base64 form of user, colon and password, here "Aladdin:open sesame". Method and
  // path have no part in it.
  QCOMPARE(a->authorization("GET", "/", "Aladdin", "open sesame"),
           QByteArray("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="));
  // RFC 7617's UTF-8 example.
  QCOMPARE(a->authorization("GET", "/", "test", QString::fromUtf8("123\xC2\xA3")),
           QByteArray("Basic dGVzdDoxMjPCow=="));
}

void TestHttpAuth::ncCountsAndCnonceIsFresh() {
  std::optional<Answer> a = Answer::strongest(httpauth::parseChallenges({rfcChallenge("MD5")}));
  QVERIFY(a);
  QSet<QString> cnonces;
  // Seventeen rounds take the count past one hexadecimal digit: round 10 is 0000000a, round 16 is
  // 00000010 and round 17 is 00000011. A decimal count would fail at round 10.
  for (int i = 1; i <= 17; ++i) {
    const QMap<QString, QString> p = params(a->authorization("GET", "/a.jpg", "u", "p"));
    QCOMPARE(p.value("nc"), QString::number(i, 16).rightJustified(8, QLatin1Char('0')));
    QCOMPARE(p.value("cnonce").size(), 32);
    cnonces.insert(p.value("cnonce"));
  }
  // The set drops duplicates, so 17 entries mean that no client nonce was used twice.
  QCOMPARE(cnonces.size(), 17);
}

// With a -sess algorithm the first client nonce becomes part of the session key. Later headers
// must repeat it while the count goes on, or the key would no longer match the one the session
// began with.
void TestHttpAuth::sessKeepsItsClientNonce() {
  std::optional<Answer> a = Answer::strongest(httpauth::parseChallenges(
      {QStringLiteral("Digest realm=\"r\", nonce=\"abc\", qop=auth, algorithm=MD5-sess")}));
  QVERIFY(a);
  const QMap<QString, QString> first = params(a->authorization("GET", "/x", "user", "pw"));
  const QMap<QString, QString> second = params(a->authorization("GET", "/x", "user", "pw"));
  QCOMPARE(second.value("cnonce"), first.value("cnonce"));
  QCOMPARE(second.value("nc"), QStringLiteral("00000002"));
  // Worked out by hand from RFC 7616's definition of A1 for -sess.
  auto md5 = [](const QByteArray& d) {
    return QCryptographicHash::hash(d, QCryptographicHash::Md5).toHex();
  };
  const QByteArray cnonce = first.value("cnonce").toLatin1();
  // The plain key hash of user:realm:password is hashed again with the nonce and the client nonce.
  // The response then joins that key, nonce, count, client nonce, qop and the hash of "GET:/x"
  // with colons.
  const QByteArray ha1 = md5(md5("user:r:pw") + ":abc:" + cnonce);
  QCOMPARE(first.value("response").toLatin1(),
           md5(ha1 + ":abc:00000001:" + cnonce + ":auth:" + md5("GET:/x")));
}

// An offer without qop takes the older form, where the response hashes only the key, the nonce and
// the hash of method and path. The count, client nonce and qop must then be left out of the header
// too, since they did not enter the hash.
void TestHttpAuth::legacyDigestWithoutQop() {
  std::optional<Answer> a = Answer::strongest(
      httpauth::parseChallenges({QStringLiteral("Digest realm=\"testrealm@host.com\", "
                                                "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                                "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"")}));
  QVERIFY(a);
  const QByteArray header = a->authorization("GET", "/dir/index.html", "Mufasa", "CircleOfLife");
  const QMap<QString, QString> p = params(header);
  // RFC 2069's example response.
  QCOMPARE(p.value("response"), QStringLiteral("1949323746fe6a43ef61f9606e7febea"));
  QVERIFY(!p.contains("nc"));
  QVERIFY(!p.contains("cnonce"));
  QVERIFY(!p.contains("qop"));
}

// A quote or backslash in a realm or user name must be escaped in the header, or it would end the
// quoted value early. The user x"y\z has to survive being written and parsed again unchanged.
void TestHttpAuth::quotesInNamesAreEscaped() {
  std::optional<Answer> a = Answer::strongest(
      httpauth::parseChallenges({QStringLiteral("Digest realm=\"a\\\"b\", nonce=n, qop=auth")}));
  QVERIFY(a);
  QCOMPARE(a->realm(), QStringLiteral("a\"b"));
  const QByteArray header = a->authorization("GET", "/", "x\"y\\z", "p");
  const QMap<QString, QString> p = params(header);
  QCOMPARE(p.value("username"), QStringLiteral("x\"y\\z"));
  QCOMPARE(p.value("realm"), QStringLiteral("a\"b"));
  // A line break in the header would start another header line in the request.
  QVERIFY(!header.contains('\r'));
  QVERIFY(!header.contains('\n'));
}

void TestHttpAuth::cacheKeysAreProtectionSpaces() {
  using httpauth::AnswerCache;
  AnswerCache cache;
  std::optional<Answer> a = Answer::strongest(httpauth::parseChallenges({rfcChallenge("MD5")}));
  QVERIFY(a);
  // The key is built from the TLS flag, user, host and port. Host case is ignored, as host names
  // do not depend on it, while a change in any of the other three gives another key.
  const QString key = AnswerCache::key(false, "admin", "Cam.Local", 8080);
  QCOMPARE(key, AnswerCache::key(false, "admin", "cam.local", 8080));
  QVERIFY(key != AnswerCache::key(true, "admin", "cam.local", 8080));
  QVERIFY(key != AnswerCache::key(false, "guest", "cam.local", 8080));
  QVERIFY(key != AnswerCache::key(false, "admin", "cam.local", 80));
  cache.store(key, *a, "admin");
  // The cache asks for the password through this function when it writes a header. It knows one
  // user, and for others it returns nullopt, meaning no password.
  const auto password = [](const QString& user) {
    return user == QLatin1String("admin") ? std::optional<QString>("p") : std::nullopt;
  };
  // The cached answer keeps counting across fetches.
  QString user;
  // The last argument is optional and receives the name of the user the entry belongs to.
  QCOMPARE(params(cache.authorize(key, "GET", "/", password, &user)).value("nc"),
           QStringLiteral("00000001"));
  QCOMPARE(user, QStringLiteral("admin"));
  QCOMPARE(params(cache.authorize(key, "GET", "/", password)).value("nc"),
           QStringLiteral("00000002"));
  // No password for the entry's user: nothing goes out, and nc stays.
  cache.setUser(key, "guest");
  // The user is reported even though the header is empty, so the caller can tell whose password is
  // lacking.
  QVERIFY(cache.authorize(key, "GET", "/", password, &user).isEmpty());
  QCOMPARE(user, QStringLiteral("guest"));
  // Changing the user leaves the entry under its old key, although that key was built with
  // "admin".
  QCOMPARE(cache.entry(key)->user, QStringLiteral("guest"));
  QVERIFY(!cache.entry(AnswerCache::key(false, "admin", "cam.local", 80)));
  cache.forget(key);
  QVERIFY(!cache.entry(key));
}

QTEST_APPLESS_MAIN(TestHttpAuth)
#include "tst_httpauth.moc"
