#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include "server/PictureCheck.h"
#include "support/TestHttpServer.h"

namespace {
const QByteArray kJpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
const QByteArray kGif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
}  // namespace

class TestPictureCheck : public QObject {
  Q_OBJECT

  // The refusal the check ends with; "none" while it has not ended.
  QString run(FetchPictureCheck& check, const QString& url) {
    QString result = "none";
    check.check(url, [&](const QString& refusal) { result = refusal; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result != "none", 10000); }();
    return result;
  }

 private Q_SLOTS:
  void answers_data() {
    using S = TestHttpServer;
    QTest::addColumn<QList<S::Script>>("scripts");
    QTest::addColumn<QString>("refusal");  // a part of it; empty: a picture
    QTest::newRow("JPEG") << QList<S::Script>{S::chunked(S::response(200, kJpeg), {})} << "";
    QTest::newRow("GIF in pieces")
        << QList<S::Script>{S::chunked(S::response(200, kGif, "image/gif"), {30, 5})} << "";
    QTest::newRow("redirect to a picture")
        << QList<S::Script>{S::chunked("HTTP/1.0 302 Found\r\nLocation: /b.jpg\r\n\r\n", {}),
                            S::chunked(S::response(200, kJpeg), {})}
        << "";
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
    FetchPictureCheck check(500);
    QFETCH(QString, refusal);
    const QString got = run(check, "http://" + server.hostPort() + "/a.jpg");
    if (refusal.isEmpty())
      QVERIFY2(got.isEmpty(), qPrintable(got));
    else
      QVERIFY2(got.contains(refusal), qPrintable(got));
    QCOMPARE(server.requests().size(), scripts.size());  // once, and each redirect once
  }

  void unreachableAddressIsRefused() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    FetchPictureCheck check(500);
    QVERIFY(run(check, QString("http://127.0.0.1:%1/a.jpg").arg(port))
                .contains("could not be fetched"));
  }
};

QTEST_GUILESS_MAIN(TestPictureCheck)
#include "tst_picturecheck.moc"
