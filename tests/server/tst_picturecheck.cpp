/*
 * Runs FetchPictureCheck against scripted HTTP servers in the same process and compares the
 * refusal text it ends with, where an empty text means a picture was accepted. The servers sit on
 * loopback, so a case that needs a fetch has to pass true or a gate of its own to the constructor.
 * Cases also count the requests that reached a server, since a correct refusal that still
 * connected would be a failure. The gate itself is tested through the static gateRefusal, with no
 * server.
 */
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include "server/PictureCheck.h"
#include "support/TestHttpServer.h"

namespace {
// The length is given because the data holds NUL bytes; without it the array would stop after the
// first four.
const QByteArray kJpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
const QByteArray kGif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
}  // namespace

class TestPictureCheck : public QObject {
  Q_OBJECT

  // The refusal the check ends with; "none" while it has not ended.
  QString run(FetchPictureCheck& check, const QString& url) {
    QString result = "none";
    check.check(url, [&](const QString& refusal, const QByteArray&) { result = refusal; });
    // The macro leaves its function with a bare return, which run, returning a QString, could not
    // contain; the lambda takes that return. After a timeout run still goes on and hands back
    // "none".
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result != "none", 10000); }();
    return result;
  }

 private Q_SLOTS:
  void answers_data() {
    using S = TestHttpServer;
    // One script answers one request, in order, so a row needs as many scripts as the check makes
    // requests, two for a redirect.
    QTest::addColumn<QList<S::Script>>("scripts");
    QTest::addColumn<QString>("refusal");  // a part of it; empty: a picture
    QTest::newRow("JPEG") << QList<S::Script>{S::chunked(S::response(200, kJpeg), {})} << "";
    QTest::newRow("GIF in pieces")
        << QList<S::Script>{S::chunked(S::response(200, kGif, "image/gif"), {30, 5})} << "";
    QTest::newRow("redirect to a picture")
        << QList<S::Script>{S::chunked("HTTP/1.0 302 Found\r\nLocation: /b.jpg\r\n\r\n", {}),
                            S::chunked(S::response(200, kJpeg), {})}
        << "";
    // The part's Content-Length has to match the 20 bytes of kJpeg. No closing boundary follows,
    // so accepting cannot depend on one.
    QTest::newRow("stream") << QList<S::Script>{S::chunked(
                                   "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; "
                                   "boundary=frame\r\n\r\n--frame\r\nContent-Type: image/jpeg\r\n"
                                   "Content-Length: 20\r\n\r\n" +
                                       kJpeg + "\r\n--frame\r\n",
                                   {}, true)}
                            << "";
    QTest::newRow("a web page")
        << QList<S::Script>{S::chunked(
               S::response(200, "<html><body>cam</body></html>", "text/html"), {})}
        << "does not answer with a picture";
    // The status, type and address all look right here; the bytes alone have to bring the refusal.
    QTest::newRow("text named like a picture")
        << QList<S::Script>{S::chunked(S::response(200, "not really a jpeg", "image/jpeg"), {})}
        << "does not answer with a picture";
    QTest::newRow("missing") << QList<S::Script>{S::chunked(S::response(404, "no", "text/html"),
                                                            {})}
                             << "File not found";
    QTest::newRow("silent") << QList<S::Script>{{}} << "Timed out";
  }
  void answers() {
    QFETCH(QList<TestHttpServer::Script>, scripts);
    TestHttpServer server;
    for (const auto& s : scripts) server.enqueue(s);
    FetchPictureCheck check(500, true);
    QFETCH(QString, refusal);
    const QString got = run(check, "http://" + server.hostPort() + "/a.jpg");
    // Every string contains the empty one, so an expected picture needs its own comparison.
    if (refusal.isEmpty())
      QVERIFY2(got.isEmpty(), qPrintable(got));
    else
      QVERIFY2(got.contains(refusal), qPrintable(got));
    QCOMPARE(server.requests().size(), scripts.size());  // once, and each redirect once
  }

  void unreachableAddressIsRefused() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    // The port has to be read before the close, after which serverPort returns 0.
    const quint16 port = closed.serverPort();
    closed.close();
    FetchPictureCheck check(500, true);
    QVERIFY(run(check, QString("http://127.0.0.1:%1/a.jpg").arg(port))
                .contains("could not be fetched"));
  }

  // Without --allow-private nothing inside is ever connected to, in any
  // spelling, directly or by a redirect.
  void insideAddressesAreRefusedWithoutConnecting_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("kind");
    QTest::newRow("dotted") << "127.0.0.1"
                            << "loopback";
    QTest::newRow("short") << "127.1"
                           << "loopback";
    // The whole address as one number: 127 * 2^24 + 1 = 2130706433.
    QTest::newRow("number") << "2130706433"
                            << "loopback";
    QTest::newRow("hex") << "0x7f.1"
                         << "loopback";
    QTest::newRow("mapped") << "[::ffff:127.0.0.1]"
                            << "loopback";
    QTest::newRow("IPv6 loopback") << "[::1]"
                                   << "loopback";
    QTest::newRow("localhost by name") << "localhost"
                                       << "loopback";
    QTest::newRow("unspecified") << "0.0.0.0"
                                 << "unspecified";
  }
  void insideAddressesAreRefusedWithoutConnecting() {
    QFETCH(QString, host);
    QFETCH(QString, kind);
    TestHttpServer server;
    // A good picture waits, so a check that did connect would end with no refusal and one request,
    // failing both comparisons below.
    server.enqueue(TestHttpServer::chunked(TestHttpServer::response(200, kJpeg), {}));
    FetchPictureCheck check(500);
    const QString got = run(check, QString("http://%1:%2/a.jpg").arg(host).arg(server.port()));
    QVERIFY2(got.contains(kind), qPrintable(got));
    QCOMPARE(server.requests().size(), 0);
  }

  void gateJudgesEveryAddressOfAHost() {
    QCOMPARE(FetchPictureCheck::gateRefusal({QHostAddress("127.0.0.1")}, false),
             QString("the address 127.0.0.1 is loopback"));
    QVERIFY(FetchPictureCheck::gateRefusal({QHostAddress("127.0.0.1")}, true).isEmpty());
    QVERIFY(FetchPictureCheck::gateRefusal({QHostAddress("8.8.8.8")}, false).isEmpty());
    // One inside address among public ones is enough to refuse.
    QVERIFY(
        !FetchPictureCheck::gateRefusal({QHostAddress("8.8.8.8"), QHostAddress("10.0.0.1")}, false)
             .isEmpty());
    // Private networks for a LAN directory, but never multicast or reserved.
    QVERIFY(FetchPictureCheck::gateRefusal({QHostAddress("192.168.1.5")}, true).isEmpty());
    QVERIFY(!FetchPictureCheck::gateRefusal({QHostAddress("224.0.0.1")}, true).isEmpty());
    QVERIFY(!FetchPictureCheck::gateRefusal({QHostAddress("192.0.2.1")}, true).isEmpty());
    // A host without any address is refused too, though a loop over the empty list would find
    // nothing against it.
    QVERIFY(!FetchPictureCheck::gateRefusal({}, true).isEmpty());
  }

  // A redirect's target meets the gate before anything connects to it: here
  // the gate lets 127.0.0.1 through and stops 127.0.0.2, in any spelling.
  void redirectTargetsMeetTheGate_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("dotted") << "127.0.0.2";
    QTest::newRow("hex") << "0x7f.0.0.2";
    QTest::newRow("mapped") << "[::ffff:127.0.0.2]";
  }
  void redirectTargetsMeetTheGate() {
    QFETCH(QString, target);
    // Listening makes a connection to the target possible, so that its absence means something.
    // The redirect below needs the port, so this comes first.
    QTcpServer inside;
    QVERIFY(inside.listen(QHostAddress("127.0.0.2")));
    TestHttpServer outside;
    outside.enqueue(TestHttpServer::chunked(
        QString("HTTP/1.0 302 Found\r\nLocation: http://%1:%2/b.jpg\r\n\r\n")
            .arg(target)
            .arg(inside.serverPort())
            .toLatin1(),
        {}));
    FetchPictureCheck check(
        500, FetchPictureCheck::Gate([](const QList<QHostAddress>& addresses) {
          // TolerantConversion makes the IPv4-mapped form equal to the plain one; a strict
          // comparison would tell them apart.
          for (const QHostAddress& a : addresses)
            if (a.isEqual(QHostAddress("127.0.0.2"), QHostAddress::TolerantConversion))
              return QString("inside");
          return QString();
        }));
    QCOMPARE(run(check, "http://" + outside.hostPort() + "/a.jpg"), QString("inside"));
    QCOMPARE(outside.requests().size(), 1);
    QVERIFY(!inside.waitForNewConnection(200));
  }
};

// The check needs an event loop but no window system.
QTEST_GUILESS_MAIN(TestPictureCheck)
#include "tst_picturecheck.moc"
