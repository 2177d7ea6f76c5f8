/*
 * Runs single fetches against local servers with an address policy attached, and checks what the
 * policy is asked and whether a connection follows. fetchWith wraps the test's policy in a
 * recorder, so its Outcome holds the picture or error together with the questions put to the
 * policy. The refusal tests count connections on the server's side, which shows that the answer is
 * taken before a socket is opened, not after.
 */
#include <QHostAddress>
#include <QSignalSpy>
#include <QtTest>

#include "net/CamFetch.h"
#include "support/TestHttpServer.h"

using Srv = TestHttpServer;

namespace {

struct Outcome {
  QByteArray picture;
  std::optional<FetchError> error;
  QStringList asked;  // "host=addresses" for each call of the policy
};

Outcome fetchWith(
    const QString& field,
    std::function<std::optional<QHostAddress>(const QString&, const QList<QHostAddress>&)> policy) {
  CamFetch fetch;
  Outcome out;
  QObject::connect(&fetch, &CamFetch::picture, [&](const QByteArray& b) { out.picture = b; });
  QObject::connect(&fetch, &CamFetch::failed, [&](const FetchError& e) { out.error = e; });
  QSignalSpy finished(&fetch, &CamFetch::finished);
  CamFetch::Request request;
  request.urlField = field;
  request.newOnly = false;
  // Notes the question before passing it on, so a refused host is listed too.
  request.pickAddress = [&](const QString& host, const QList<QHostAddress>& resolved) {
    QStringList names;
    for (const QHostAddress& a : resolved) names << a.toString();
    out.asked << host + "=" + names.join(',');
    return policy(host, resolved);
  };
  fetch.start(request);
  // The fetch may have ended inside start(), and wait() sees only signals that come after it is
  // called, so the spy is looked at first.
  if (finished.isEmpty() && !finished.wait(20000))
    out.error = FetchError{FetchError::Kind::TimedOut, "never finished"};
  return out;
}

std::optional<QHostAddress> loopbackOnly(const QString&, const QList<QHostAddress>& resolved) {
  for (const QHostAddress& a : resolved)
    if (a == QHostAddress(QHostAddress::LocalHost)) return a;
  return std::nullopt;
}

}  // namespace

class TestAddressPolicy : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The fetch connects to the address the policy picked, and names the host
  // as written.
  void connectsToThePickedAddress() {
    Srv server;
    server.enqueue(Srv::chunked(Srv::response(200, "PICTURE"), {}));
    const QString field = QString("localhost:%1/a.jpg").arg(server.port());
    const Outcome out = fetchWith(field, loopbackOnly);
    QVERIFY2(!out.error, qPrintable(out.error ? fetchErrorStatusText(*out.error) : QString()));
    QCOMPARE(out.picture, QByteArray("PICTURE"));
    QCOMPARE(out.asked.size(), 1);
    QVERIFY2(out.asked.at(0).startsWith("localhost="), qPrintable(out.asked.at(0)));
    QVERIFY(out.asked.at(0).contains("127.0.0.1"));
    QVERIFY(server.requests().at(0).contains("\r\nHost: localhost\r\n"));
  }

  // Refused, nothing at all reaches the server.
  void refusalSendsNothing() {
    Srv server;
    server.enqueue(Srv::chunked(Srv::response(200, "PICTURE"), {}));
    const Outcome out = fetchWith(
        server.hostPort() + "/a.jpg",
        [](const QString&, const QList<QHostAddress>&) { return std::optional<QHostAddress>(); });
    QVERIFY(out.error);
    QCOMPARE(out.error->kind, FetchError::Kind::AddressRefused);
    QCOMPARE(fetchErrorStatusText(*out.error), QString("  Error: Address refused."));
    // An address written as numbers is put to the policy too, as the host and as its own single
    // result.
    QCOMPARE(out.asked, QStringList{"127.0.0.1=127.0.0.1"});
    QCOMPARE(server.connections(), 0);
  }

  // Every hop is asked again: a redirect to a refused host goes nowhere.
  void everyRedirectIsAsked() {
    Srv target;
    target.enqueue(Srv::chunked(Srv::response(200, "PICTURE"), {}));
    Srv first;
    const QByteArray location = QString("http://localhost:%1/b.jpg").arg(target.port()).toLatin1();
    first.enqueue(
        {Srv::send("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\n"), Srv::close()});
    const Outcome out = fetchWith(
        first.hostPort() + "/a.jpg", [](const QString& host, const QList<QHostAddress>& resolved) {
          return host == "localhost" ? std::nullopt : loopbackOnly(host, resolved);
        });
    QVERIFY(out.error);
    QCOMPARE(out.error->kind, FetchError::Kind::AddressRefused);
    QCOMPARE(out.asked.size(), 2);
    QVERIFY(out.asked.at(1).startsWith("localhost="));
    QCOMPARE(first.requests().size(), 1);
    QCOMPARE(target.connections(), 0);
  }

  // A host that does not resolve fails as a host not found, without asking.
  void unresolvableHost() {
    // The top-level name .invalid is reserved never to resolve, so this needs no particular
    // network.
    const Outcome out = fetchWith("no-such-host.invalid/a.jpg", loopbackOnly);
    QVERIFY(out.error);
    QCOMPARE(out.error->kind, FetchError::Kind::HostNotFound);
    QVERIFY(out.asked.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestAddressPolicy)
#include "tst_addresspolicy.moc"
