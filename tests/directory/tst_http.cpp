/*
 * Runs http against a local TestHttpServer and checks its two static helpers on tables of text. A
 * network test queues a scripted reply, puts signal spies on the page and then calls Retrieve; the
 * event loop spun by the QTRY macros and wait() moves the traffic, and the spied Status and
 * Finished signals tell the outcome. These tests see a page end in three ways: the server closes,
 * a closing tag arrives whole, or the quiet timer's slot runs. A failure shows as a Status text
 * beginning with "Error:" and no Finished.
 */
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include "directory/Http.h"
#include "support/TestHttpServer.h"

namespace {

// Compared byte for byte with what the server received, so header order, spacing and the blank
// line at the end all count. The host must carry its port, as hostPort() gives it.
QByteArray expectedRequest(const QByteArray& path, const QByteArray& host) {
  return "GET " + path +
         " HTTP/1.0\r\n"
         "Referer: HTTP ActiveX Control\r\n"
         "Connection: Keep-Alive\r\n"
         "User-Agent: Default\r\n"
         "Host: " +
         host +
         "\r\n"
         "Accept: */*\r\n"
         "Accept-Language: en\r\n"
         "\r\n";
}

// Pulls the first argument out of each recorded emission, in order of emission. The spied signal
// must have at least one argument, as at(0) does not check in release builds.
QStringList texts(const QSignalSpy& spy) {
  QStringList out;
  for (const QList<QVariant>& args : spy) out << args.at(0).toString();
  return out;
}

}  // namespace

class TestHttp : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void parsesAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");
    QTest::newRow("no slash") << "cams.example"
                              << "cams.example" << 80 << "/";
    QTest::newRow("scheme any case") << "HtTp://cams.example/a/b?c=d"
                                     << "cams.example" << 80 << "/a/b?c=d";
    QTest::newRow("port") << "http://cams.example:8080/x"
                          << "cams.example" << 8080 << "/x";
    QTest::newRow("port, no path") << "127.0.0.1:81"
                                   << "127.0.0.1" << 81 << "/";
    // The first slash ends the host part, so a colon after it is no port separator.
    QTest::newRow("colon in path only") << "h/a:b"
                                        << "h" << 80 << "/a:b";
    // A port that cannot be used is not cut off: "h:abc" stays whole as the host and the port
    // falls back to 80. The next row does the same for 70000, which is above the 16-bit limit of
    // 65535.
    QTest::newRow("port not a number") << "h:abc/x"
                                       << "h:abc" << 80 << "/x";
    QTest::newRow("port out of range") << "h:70000/"
                                       << "h:70000" << 80 << "/";
    // The brackets keep the colons of the address apart from the one before the port, and they are
    // dropped from the host.
    QTest::newRow("ipv6 with port") << "http://[::1]:8080/p"
                                    << "::1" << 8080 << "/p";
    QTest::newRow("ipv6 without port") << "[::1]/p"
                                       << "::1" << 80 << "/p";
  }
  void parsesAddress() {
    QFETCH(QString, address);
    const http::Address a = http::parseAddress(address);
    QTEST(a.host, "host");
    // The cast matches the int column; QTEST needs both sides to have the same type.
    QTEST(int(a.port), "port");
    QTEST(a.path, "path");
  }

  void fetchesWholeReplyUntilServerCloses() {
    TestHttpServer server;
    const QByteArray reply = TestHttpServer::response(200, "abc\xFF\x80 def", "text/plain");
    // Cuts the reply after 10 and after 20 bytes, so the page has to be joined from several
    // pieces.
    server.enqueue(TestHttpServer::chunked(reply, {10, 10}));
    http page;
    QSignalSpy status(&page, &http::Status);
    QSignalSpy finished(&page, &http::Finished);
    page.Retrieve(QStringLiteral("http://") + server.hostPort());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(server.requests().value(0), expectedRequest("/", server.hostPort().toLatin1()));
    // The reply is decoded as Windows-1252. That differs from Latin-1 for byte 0x80, which is the
    // euro sign U+20AC, while 0xFF is U+00FF in both.
    QCOMPARE(finished.at(0).at(0).toString(),
             QString::fromLatin1(reply).replace(QChar(0x80), QChar(0x20AC)));
    const QStringList seen = texts(status);
    QCOMPARE(seen.mid(0, 2), QStringList({"Connecting", "Connected"}));
    QVERIFY(seen.size() >= 3);
    // TCP may merge or split the pieces, so the number of these texts is not fixed; at least one
    // must follow the two connection texts.
    for (const QString& s : seen.mid(2)) QCOMPARE(s, QStringLiteral("Receiving Data"));
    QVERIFY(!page.quietTimerActive());
  }

  // The server keeps the connection open; only the markup test ends the page.
  void closingTagInAnyCaseEndsAtOnce() {
    TestHttpServer server;
    server.enqueue(TestHttpServer::chunked("HTTP/1.0 200 OK\r\n\r\n<HTML>x</HTML>", {}, true));
    http page;
    QSignalSpy finished(&page, &http::Finished);
    page.Retrieve(server.hostPort() + QStringLiteral("/index.cgi?q=1"));
    // Gives up after the default five seconds, which is less than the ten seconds of the quiet
    // timer, so a page ended by that timer would fail here.
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(server.requests().value(0).startsWith("GET /index.cgi?q=1 HTTP/1.0\r\n"));
    QCOMPARE(finished.at(0).at(0).toString(),
             QStringLiteral("HTTP/1.0 200 OK\r\n\r\n<HTML>x</HTML>"));
    QVERIFY(!page.quietTimerActive());
  }

  void splitClosingTagWaitsForQuietTimer() {
    TestHttpServer server;
    // The status line and blank line take 19 bytes, so a cut at 23 sends "x</h" first and "tml>"
    // second. Neither piece holds the whole tag, and the joined text is not searched for it. The
    // break between the two literals is not the cut.
    server.enqueue(
        TestHttpServer::chunked("HTTP/1.0 200 OK\r\n\r\nx</ht"
                                "ml>",
                                {23}, true));
    http page;
    QSignalSpy status(&page, &http::Status);
    QSignalSpy finished(&page, &http::Finished);
    QSignalSpy played(&server, &TestHttpServer::scriptFinished);
    page.Retrieve(server.hostPort());
    QVERIFY(played.wait());
    // Two texts prove that both pieces came in separately; only then does a missing Finished mean
    // anything.
    QTRY_COMPARE(texts(status).count(QStringLiteral("Receiving Data")), 2);
    QCOMPARE(finished.count(), 0);
    QVERIFY(page.quietTimerActive());
    // Calls the timer's slot directly instead of waiting for the real interval.
    page.Timer1_Timer();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("HTTP/1.0 200 OK\r\n\r\nx</html>"));
    QVERIFY(!page.quietTimerActive());
  }

  void refusedConnectionReportsErrorAndNeverFinishes() {
    quint16 port = 0;
    {
      // Listening without a port number lets the system pick a free one. The listener closes at
      // the end of the block, so a connection to that port is then refused.
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost));
      port = probe.serverPort();
    }
    http page;
    QSignalSpy status(&page, &http::Status);
    QSignalSpy finished(&page, &http::Finished);
    page.Retrieve(QStringLiteral("127.0.0.1:%1/").arg(port));
    QTRY_COMPARE(status.count(), 2);
    QCOMPARE(texts(status).at(1), QStringLiteral("Error: Connection refused"));
    // No data came, so the quiet timer is off and no Finished can follow.
    QVERIFY(!page.quietTimerActive());
    QCOMPARE(finished.count(), 0);
  }

  void newRetrieveStopsEarlierQuietTimer() {
    TestHttpServer server;
    server.enqueue(TestHttpServer::chunked("HTTP/1.0 200 OK\r\n\r\npartial", {}, true));
    // The second request gets no answer, so no new data can start the timer again and hide a timer
    // left over from the first page.
    server.enqueueSilence();
    http page;
    QSignalSpy finished(&page, &http::Finished);
    QSignalSpy requested(&server, &TestHttpServer::requestReceived);
    page.Retrieve(server.hostPort());
    QTRY_VERIFY(page.quietTimerActive());
    page.Retrieve(server.hostPort() + QStringLiteral("/second"));
    // Checked before the event loop runs again: Retrieve itself must stop the timer, or the
    // partial first page would later be handed on as finished.
    QVERIFY(!page.quietTimerActive());
    QTRY_COMPARE(requested.count(), 2);
    QVERIFY(!page.quietTimerActive());
    QCOMPARE(finished.count(), 0);
  }

  void requestPathIsEncoded() {
    TestHttpServer server;
    server.enqueue(TestHttpServer::chunked("HTTP/1.0 200 OK\r\n\r\n<html></html>", {}));
    http page;
    QSignalSpy finished(&page, &http::Finished);
    // A space becomes %20 and U+00E9 becomes its two UTF-8 bytes, %C3%A9. The existing escape %41
    // stays as it is, neither decoded to "A" nor encoded again to %2541.
    page.Retrieve(server.hostPort() + "/find?q=new york&c=caf" + QChar(0xE9) + "&d=%41");
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(server.requests().value(0).startsWith(
        "GET /find?q=new%20york&c=caf%C3%A9&d=%41 HTTP/1.0\r\n"));
  }

  // A reply of 16 MiB in all is still a page.
  void pageOfTheCap() {
    TestHttpServer server;
    const QByteArray head = "HTTP/1.0 200 OK\r\n\r\n";
    // The header counts towards the limit: 19 bytes of it plus 16777197 filler bytes make exactly
    // 16777216. With no closing tag in the text, the close ends the page.
    server.enqueue({TestHttpServer::send(head + QByteArray(16 * 1024 * 1024 - head.size(), 'x')),
                    TestHttpServer::close()});
    http page;
    QSignalSpy finished(&page, &http::Finished);
    page.Retrieve(server.hostPort());
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toString().size(), 16 * 1024 * 1024);
  }

  // A page that never ends, or a server that never speaks, ends in an error
  // and hands nothing on as a page.
  void boundedRetrieval_data() {
    QTest::addColumn<int>("bytes");  // of the whole reply; 0: the server stays silent
    QTest::addColumn<QString>("error");
    QTest::newRow("over 16 MiB") << 16 * 1024 * 1024 + 1 << "Error: Reply too large";
    QTest::newRow("silent") << 0 << "Error: Timed out";
  }
  void boundedRetrieval() {
    QFETCH(int, bytes);
    TestHttpServer server;
    const QByteArray head = "HTTP/1.0 200 OK\r\n\r\n";
    if (bytes > 0) {
      // No close is queued, so the error must come from the size alone, at one byte past the
      // limit.
      server.enqueue({TestHttpServer::send(head + QByteArray(bytes - head.size(), 'x'))});
    } else {
      server.enqueueSilence();
    }
    http page;
    QSignalSpy status(&page, &http::Status);
    QSignalSpy finished(&page, &http::Finished);
    QSignalSpy requested(&server, &TestHttpServer::requestReceived);
    page.Retrieve(server.hostPort());
    QVERIFY(requested.wait());
    if (bytes == 0) {
      QTRY_VERIFY(texts(status).contains("Connected"));
      // The quiet timer starts with the first data, so it is still off here; the slot run below
      // must report a timeout, not an empty page.
      QVERIFY(!page.quietTimerActive());
      page.Timer1_Timer();  // the ten seconds of silence
    }
    QFETCH(QString, error);
    QTRY_COMPARE(texts(status).last(), error);
    QVERIFY(!page.quietTimerActive());
    // Gives a Finished that is still queued the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
  }

  void emptyAddressDoesNothing() {
    http page;
    QSignalSpy status(&page, &http::Status);
    page.Retrieve(QString());
    QCOMPARE(status.count(), 0);
  }

  void stripsMarkup_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stripped");
    QTest::newRow("no tags") << "plain text"
                             << "plain text";
    QTest::newRow("nested") << "a<b>c</b>d"
                            << "acd";
    // An opening bracket without a closing one drops the rest of the text.
    QTest::newRow("unmatched") << "x<y"
                               << "x";
    QTest::newRow("unmatched at end") << "x<"
                                      << "x";
    // A tag runs from the first "<" to the next ">", so "<<a>" goes as one piece and "b" is left.
    QTest::newRow("two opens") << "<<a>b"
                               << "b";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("unmatched after tags") << "a<b>c<d"
                                          << "ac";
    QTest::newRow("many unmatched") << "<a<b<c"
                                    << "";
    // A ">" with no "<" before it is plain text and stays: "a>b" is kept, "<c>" goes, "d" is kept.
    QTest::newRow("close before open") << "a>b<c>d"
                                       << "a>bd";
    QTest::newRow("tag inside unmatched") << "x<<y>z"
                                          << "xz";
  }
  void stripsMarkup() {
    QFETCH(QString, text);
    QTEST(http::StripHTML(text), "stripped");
  }
};

// Sockets and timers need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
