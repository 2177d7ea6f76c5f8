/*
 * Runs whole camera fetches against web servers and checks when a login is sent, when one is asked
 * for and how the fetch ends. fetchOnce() starts a CamFetch, waits for finished and returns what
 * the signals brought; the tests compare that with the requests the server saw. Some tests talk to
 * nginx and Apache and read their access logs, others queue replies on a scripted server. The
 * answer cache and the Passwords instance outlive a single fetch, so init() renews both before
 * each test, and within a test later fetches build on earlier ones.
 */
#include <QCryptographicHash>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <memory>

#include "common/PasswordStore.h"
#include "net/CamFetch.h"
#include "net/HttpAuth.h"
#include "support/TestHttpServer.h"
#include "support/WebPeer.h"

using Srv = TestHttpServer;

namespace {

// The space after \xd8 ends that escape; without it the letter a would be read as another hex
// digit.
const QByteArray kPicture = "\xff\xd8 a picture \xff\xd9";

// How a fetch ended, and the logins it asked for.
struct Outcome {
  QByteArray picture;
  QString failed;  // the status text of a failure
  QList<CamFetch::LoginRequest> asked;
};

// Runs one fetch to its end; `answer` answers each login request.
Outcome fetchOnce(const QString& field,
                  std::function<void(CamFetch&, const CamFetch::LoginRequest&)> answer = {}) {
  CamFetch fetch;
  Outcome out;
  QObject::connect(&fetch, &CamFetch::picture, [&](const QByteArray& b) { out.picture = b; });
  QObject::connect(&fetch, &CamFetch::failed,
                   [&](const FetchError& e) { out.failed = fetchErrorStatusText(e); });
  // Without an answer nothing is connected to loginNeeded, so the fetch has no one to ask and
  // asked stays empty. The request is noted before it is answered, because the answer may end the
  // fetch from inside the signal.
  if (answer) {
    QObject::connect(&fetch, &CamFetch::loginNeeded, [&](const CamFetch::LoginRequest& r) {
      out.asked << r;
      answer(fetch, r);
    });
  }
  QSignalSpy finished(&fetch, &CamFetch::finished);
  CamFetch::Request request;
  request.urlField = field;
  fetch.start(request);
  // A fetch that hangs replaces any status gathered so far, so a test that compares failed cannot
  // take a timeout for a success.
  if (!finished.wait(20000)) out.failed = QStringLiteral("never finished");
  return out;
}

// The lambda keeps copies of both strings, since it runs during the fetch, after the caller's
// temporaries may be gone.
auto provide(const QString& user, const QString& password) {
  return [user, password](CamFetch& f, const CamFetch::LoginRequest&) {
    f.provideLogin(user, password, false);
  };
}

// The parameters of a request's Authorization header.
QMap<QString, QString> authorizationOf(const QByteArray& request) {
  // Splitting at \n leaves the \r on each line, which trimmed() removes below; 15 is the length of
  // "Authorization: ". The header has the shape of a challenge, a scheme followed by parameters,
  // so the challenge parser can read it. With no such header the map is empty and a comparison
  // with an expected value fails.
  for (const QByteArray& line : request.split('\n')) {
    if (!line.startsWith("Authorization: ")) continue;
    const QList<httpauth::Challenge> c =
        httpauth::parseChallenges({QString::fromUtf8(line.mid(15).trimmed())});
    QMap<QString, QString> p = c.value(0).params;
    p.insert(QStringLiteral("scheme"), c.value(0).scheme);
    return p;
  }
  return {};
}

QByteArray challenge401(const QByteArray& header) {
  return Srv::response(401, "no", "text/plain", {"WWW-Authenticate: " + header});
}

// The digest formulas hash the hex text of an inner hash, not its raw bytes, so results of this
// can be joined with colons and hashed again.
QByteArray hex(const QByteArray& data, QCryptographicHash::Algorithm a) {
  return QCryptographicHash::hash(data, a).toHex();
}

}  // namespace

// The store stands for the keyring and Passwords for one run of the program. A test that wants a
// fresh run over the same keyring replaces only m_passwords and clears the answer cache.
class TestCamFetchLogin : public QObject {
  Q_OBJECT

  std::unique_ptr<MemoryPasswordStore> m_store;
  // Holds a bare pointer to the store, so it is declared after m_store and thus destroyed before
  // it.
  std::unique_ptr<Passwords> m_passwords;

  // Returns null, with a warning that says why, when the server could not be set up; callers check
  // this with QVERIFY. The password holds a colon, a space and an @ on purpose: the colon also
  // separates user and password, and the @ also ends the login part of an address.
  std::unique_ptr<WebPeer> peer(const QString& kind) {
    QString why;
    std::unique_ptr<WebPeer> p = kind == QLatin1String("nginx")
                                     ? WebPeer::nginxBasic("viewer", "pa:ss w@rd", &why)
                                     : WebPeer::apacheDigest("viewer", "pa:ss w@rd", &why);
    if (p)
      p->put("a.jpg", kPicture);
    else
      qWarning("%s", qPrintable(why));
    return p;
  }

 private Q_SLOTS:
  void init() {
    httpauth::AnswerCache::instance().clear();
    m_store = std::make_unique<MemoryPasswordStore>();
    m_passwords = std::make_unique<Passwords>(m_store.get());
    Passwords::setInstance(m_passwords.get());
  }
  // The instance is registered by bare pointer, so it is taken back before init() or the
  // destructor deletes the object.
  void cleanup() { Passwords::setInstance(nullptr); }

  void realServers_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("nginx auth_basic") << "nginx"
                                      << "Basic";
    QTest::newRow("Apache mod_auth_digest") << "apache"
                                            << "Digest";
  }

  // The first fetch learns the challenge; later ones answer it at once, one
  // request each. Credentials never go out before a challenge.
  void realServers() {
    QFETCH(QString, kind);
    QFETCH(QString, scheme);
    std::unique_ptr<WebPeer> server = peer(kind);
    QVERIFY(server);
    // The login is percent-encoded here: %3A, %20 and %40 must come back as colon, space and @, or
    // the server refuses the password.
    const QString field = "http://viewer:pa%3Ass%20w%40rd@" + server->hostPort() + "/a.jpg";
    Outcome first = fetchOnce(field);
    QCOMPARE(first.failed, QString());
    QCOMPARE(first.picture, kPicture);
    // The server writes its log in its own time, so the size is polled instead of read once.
    QTRY_COMPARE(server->accessLog().size(), 2);
    QStringList log = server->accessLog();
    QCOMPARE(log[0], QStringLiteral("GET /a.jpg HTTP/1.0 401 auth=-"));
    QVERIFY2(log[1].startsWith("GET /a.jpg HTTP/1.0 200 auth=" + scheme + " "), qPrintable(log[1]));

    for (int i = 0; i < 3; ++i) {
      Outcome later = fetchOnce(field);
      QCOMPARE(later.picture, kPicture);
      // The first fetch took two requests, so the log grows to 3, 4 and 5; a fetch that waited for
      // a new challenge would add two lines.
      QTRY_COMPARE(server->accessLog().size(), 3 + i);
      QVERIFY(server->accessLog().last().contains(" 200 auth=" + scheme));
    }
    // The first fetch answered with count 1 and the three later ones with 2, 3 and 4, which shows
    // that one nonce is reused and its count goes up each time.
    if (scheme == QLatin1String("Digest"))
      QVERIFY(server->accessLog().last().contains("nc=00000004"));

    // Another user of the same server is a protection space of its own.
    Outcome other = fetchOnce("http://other:x@" + server->hostPort() + "/a.jpg");
    QCOMPARE(other.failed, QStringLiteral("  Error: Login refused."));
    QTRY_COMPARE(server->accessLog().size(), 7);
    // Entries 0 to 4 belong to viewer, so entry 5 is the first request for other. It must go out
    // bare: neither viewer's answer nor the login in the address may be sent before a challenge.
    // Entry 6 carries the login and is refused.
    QVERIFY(server->accessLog().at(5).endsWith("auth=-"));
  }

  void realServersAskForALogin_data() { realServers_data(); }
  // A wrong password asks once more; a second refusal or Cancel fails.
  void realServersAskForALogin() {
    QFETCH(QString, kind);
    std::unique_ptr<WebPeer> server = peer(kind);
    QVERIFY(server);
    const QString host = server->hostPort();

    // Three requests: one bare, one with the wrong password from the address, one with the login
    // from the callback. The address has no scheme here, and the fetch must accept that.
    Outcome fixed = fetchOnce("viewer:wrong@" + host + "/a.jpg", provide("viewer", "pa:ss w@rd"));
    QCOMPARE(fixed.failed, QString());
    QCOMPARE(fixed.picture, kPicture);
    QCOMPARE(fixed.asked.size(), 1);
    QCOMPARE(fixed.asked[0].host, host);
    QCOMPARE(fixed.asked[0].realm, QString(WebPeer::kRealm));
    QCOMPARE(fixed.asked[0].user, QStringLiteral("viewer"));
    // True because a login was already sent and refused; the cancelled fetch below is asked before
    // any was sent and gets false.
    QVERIFY(fixed.asked[0].retry);
    // Basic sends the password readable, Digest only a hash, so just the nginx row expects the
    // flag.
    QCOMPARE(fixed.asked[0].plainText, kind == QLatin1String("nginx"));
    QTRY_COMPARE(server->accessLog().size(), 3);

    // Forgets the good login of the last step, which could otherwise answer for viewer. The
    // assignment deletes the old Passwords, so the new one must be registered before the next
    // fetch.
    httpauth::AnswerCache::instance().clear();
    m_passwords = std::make_unique<Passwords>(m_store.get());
    Passwords::setInstance(m_passwords.get());
    Outcome twice = fetchOnce("viewer:wrong@" + host + "/a.jpg", provide("viewer", "wrong2"));
    QCOMPARE(twice.failed, QStringLiteral("  Error: Login refused."));
    QCOMPARE(twice.asked.size(), 1);
    // Three more requests, bare, wrong and wrong2, bring the log to 6. The second refusal ends the
    // fetch without another question.
    QTRY_COMPARE(server->accessLog().size(), 6);

    Outcome cancelled = fetchOnce(
        host + "/a.jpg", [](CamFetch& f, const CamFetch::LoginRequest&) { f.cancelLogin(); });
    QCOMPARE(cancelled.failed, QStringLiteral("  Error: Login refused."));
    QCOMPARE(cancelled.asked.size(), 1);
    QCOMPARE(cancelled.asked[0].user, QString());
    QVERIFY(!cancelled.asked[0].retry);

    // Cancelling sends nothing more, so only the bare request is added.
    QTRY_COMPARE(server->accessLog().size(), 7);

    // A cam without a user: the login typed in the dialog serves this run.
    Outcome typed = fetchOnce(host + "/a.jpg", provide("viewer", "pa:ss w@rd"));
    QCOMPARE(typed.picture, kPicture);
    // One bare request and one with the typed login make 9. The next fetch has no callback and
    // adds a single line, so it can only succeed with the login kept from this one.
    QTRY_COMPARE(server->accessLog().size(), 9);
    Outcome again = fetchOnce(host + "/a.jpg");
    QCOMPARE(again.picture, kPicture);
    QTRY_COMPARE(server->accessLog().size(), 10);
    QVERIFY(server->accessLog().last().contains(" 200 auth="));
  }

  // A remembered password comes from the keyring; a refused one is not offered again.
  void keyringPasswordIsUsedAndReplaced() {
    std::unique_ptr<WebPeer> server = peer("apache");
    QVERIFY(server);
    const QString host = server->hostPort();
    // The secret must lie under the id that the fetch looks up, so the id is built from the same
    // user and host as the address, without the path.
    const QString id = userinfo::keyOf("viewer@" + host)->id();
    m_store->secrets.insert(id, "pa:ss w@rd");
    // There is no callback, so the picture can only arrive if the password was taken from the
    // store.
    QCOMPARE(fetchOnce("viewer@" + host + "/a.jpg").picture, kPicture);

    // Both the cache and Passwords are renewed, so that the fetch has to go back to the store and
    // meet the stale secret.
    m_store->secrets.insert(id, "stale");
    httpauth::AnswerCache::instance().clear();
    m_passwords = std::make_unique<Passwords>(m_store.get());
    Passwords::setInstance(m_passwords.get());
    Outcome fixed = fetchOnce("viewer@" + host + "/a.jpg", [](CamFetch& f, const auto&) {
      f.provideLogin("viewer", "pa:ss w@rd", true);
    });
    QCOMPARE(fixed.picture, kPicture);
    QCOMPARE(fixed.asked.size(), 1);
    // The true passed to provideLogin() asks for the password to be kept, so it has replaced the
    // stale one in the store.
    QCOMPARE(m_store->secrets.value(id), QStringLiteral("pa:ss w@rd"));
  }

  void digestAlgorithms_data() {
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<bool>("sess");
    QTest::newRow("SHA-256") << "SHA-256" << false;
    QTest::newRow("SHA-256-sess") << "SHA-256-sess" << true;
    QTest::newRow("MD5-sess") << "MD5-sess" << true;
  }
  // What Apache does not offer, checked against the RFC's formulas here.
  void digestAlgorithms() {
    QFETCH(QString, algorithm);
    QFETCH(bool, sess);
    Srv server;
    server.enqueue(Srv::chunked(challenge401("Digest realm=\"cam\", qop=\"auth\", algorithm=" +
                                             algorithm.toLatin1() + ", nonce=\"N1\", opaque=\"O\""),
                                {}));
    server.enqueue(Srv::chunked(Srv::response(200, kPicture), {}));
    QCOMPARE(fetchOnce("u:p@" + server.hostPort() + "/x.jpg").picture, kPicture);
    QCOMPARE(server.requests().size(), 2);
    QVERIFY(!server.requests()[0].contains("Authorization"));
    const QMap<QString, QString> a = authorizationOf(server.requests()[1]);
    QCOMPARE(a.value("algorithm"), algorithm);
    QCOMPARE(a.value("opaque"), QStringLiteral("O"));
    // Both SHA rows use SHA-256, whether or not the name ends in -sess; the remaining row uses
    // MD5.
    const auto h =
        algorithm.startsWith("SHA") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
    // The client picks this value itself, so the check has to read it back from the header before
    // it can compute the same response.
    const QByteArray cnonce = a.value("cnonce").toLatin1();
    QByteArray ha1 = hex("u:cam:p", h);
    // The -sess variants hash the first result again together with the nonce and the client's
    // value.
    if (sess) ha1 = hex(ha1 + ":N1:" + cnonce, h);
    // The count is 00000001 because this is the first answer to N1.
    QCOMPARE(a.value("response").toLatin1(),
             hex(ha1 + ":N1:00000001:" + cnonce + ":auth:" + hex("GET:/x.jpg", h), h));
  }

  // An expired nonce is answered again with the new one, without asking.
  void staleNonceIsAnsweredWithTheNewOne() {
    Srv server;
    const QByteArray offer = "Digest realm=\"cam\", qop=auth, nonce=\"N1\"";
    server.enqueue(Srv::chunked(challenge401(offer), {}));
    server.enqueue(Srv::chunked(Srv::response(200, kPicture), {}));
    server.enqueue(Srv::chunked(challenge401("Digest realm=\"cam\", qop=auth, nonce=\"N2\", "
                                             "stale=true"),
                                {}));
    server.enqueue(Srv::chunked(Srv::response(200, kPicture), {}));
    QCOMPARE(fetchOnce("u:p@" + server.hostPort() + "/x.jpg").picture, kPicture);
    // Nobody should be asked here. If someone is, cancelling makes the fetch fail at once instead
    // of waiting for an answer.
    auto ask = [](CamFetch& f, const CamFetch::LoginRequest&) { f.cancelLogin(); };
    const Outcome second = fetchOnce("u:p@" + server.hostPort() + "/x.jpg", ask);
    QCOMPARE(second.failed, QString());
    QCOMPARE(second.picture, kPicture);
    QVERIFY(second.asked.isEmpty());
    QCOMPARE(server.requests().size(), 4);
    QCOMPARE(authorizationOf(server.requests()[2]).value("nonce"), QStringLiteral("N1"));
    // The count belongs to the nonce: N1 is used a second time and sends 2, then the new N2 starts
    // again at 1.
    QCOMPARE(authorizationOf(server.requests()[2]).value("nc"), QStringLiteral("00000002"));
    QCOMPARE(authorizationOf(server.requests()[3]).value("nonce"), QStringLiteral("N2"));
    QCOMPARE(authorizationOf(server.requests()[3]).value("nc"), QStringLiteral("00000001"));
  }

  void refusingServers_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("dialog");  // a host answers login requests
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("asked");
    // Three requests: bare, with u:p from the address, and with u:q from the callback, which is
    // asked once.
    QTest::newRow("401 forever, dialog")
        << QByteArray("Basic realm=\"x\"") << true << "  Error: Login refused." << 3 << 1;
    // A stale nonce says nothing against the password, so nobody is asked; the limit of two
    // answers still ends the loop after three requests.
    QTest::newRow("stale forever") << QByteArray("Digest realm=x, nonce=n, qop=auth, stale=true")
                                   << true << "  Error: Login refused." << 3 << 0;
    QTest::newRow("no one to ask")
        << QByteArray("Basic realm=\"x\"") << false << "  Error: Login refused." << 1 << 0;
    // From here on no challenge can be answered, so the fetch stops after the bare request and
    // never asks, although a callback is present.
    QTest::newRow("malformed") << QByteArray("Digest realm=\"x, nonce=n") << true
                               << "  Error: Login not supported." << 1 << 0;
    QTest::newRow("unknown scheme")
        << QByteArray("NTLM") << true << "  Error: Login not supported." << 1 << 0;
    QTest::newRow("unknown algorithm") << QByteArray("Digest realm=x, nonce=n, algorithm=SHA-512")
                                       << true << "  Error: Login not supported." << 1 << 0;
    QTest::newRow("no challenge") << QByteArray() << true << "  Error: Login not supported." << 1
                                  << 0;
  }
  // At most two requests with a login per fetch, whatever the server says.
  void refusingServers() {
    QFETCH(QByteArray, header);
    QFETCH(bool, dialog);
    Srv server;
    // Only one reply is queued; the rows that expect three requests count on the server giving it
    // again.
    server.enqueue(Srv::chunked(
        header.isEmpty() ? Srv::response(401, "no", "text/plain") : challenge401(header), {}));
    const QString field = (dialog ? "u:p@" : "") + server.hostPort() + "/x.jpg";
    const Outcome out = dialog ? fetchOnce(field, provide("u", "q")) : fetchOnce(field);
    QTEST(out.failed, "status");
    QTEST(int(server.requests().size()), "requests");
    QTEST(int(out.asked.size()), "asked");
    QVERIFY(!server.requests()[0].contains("Authorization"));
  }

  // A login answered after the fetch was dropped changes nothing.
  void lateAnswersAreIgnored() {
    Srv server;
    server.enqueue(Srv::chunked(challenge401("Basic realm=\"x\""), {}));
    CamFetch fetch;
    CamFetch::LoginRequest asked;
    QSignalSpy needed(&fetch, &CamFetch::loginNeeded);
    QSignalSpy finished(&fetch, &CamFetch::finished);
    CamFetch::Request r;
    r.urlField = server.hostPort() + "/x.jpg";
    fetch.start(r);
    // fetchOnce() does not fit here, because it waits for finished, which an aborted fetch does
    // not emit.
    QVERIFY(needed.wait());
    QVERIFY(fetch.awaitingLogin());
    fetch.abort();
    QVERIFY(!fetch.awaitingLogin());
    fetch.provideLogin("u", "p", false);
    fetch.cancelLogin();
    // Still only the bare request: the login given after abort() was not sent, and neither late
    // call emitted finished.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(finished.count(), 0);
  }
};

QTEST_GUILESS_MAIN(TestCamFetchLogin)
#include "tst_camfetchlogin.moc"
