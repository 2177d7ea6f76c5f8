#include <QSignalSpy>
#include <QtTest>

#include "net/CamFetch.h"
#include "net/RetryBackoff.h"
#include "support/TestHttpServer.h"

using Srv = TestHttpServer;

namespace {

// Everything one fetch reported, in order.
struct Recorder {
  QStringList log;
  QByteArray body;
  explicit Recorder(CamFetch& f) {
    QObject::connect(&f, &CamFetch::statusText, [this](const QString& t) { log << "status" + t; });
    QObject::connect(
        &f, &CamFetch::picture,
        [this](const QByteArray& b, const QString& a, const QString& e, const QString& lm) {
          body = b;
          log << "picture " + a + " " + e + " " + lm;
        });
    QObject::connect(&f, &CamFetch::notModified, [this] { log << "notModified"; });
    QObject::connect(&f, &CamFetch::failed,
                     [this](const QString& s, const QString& e) { log << "failed" + s + "|" + e; });
    QObject::connect(&f, &CamFetch::finished, [this] { log << "finished"; });
  }
};

CamFetch::Request request(const QString& field, const QString& lastModified = {}) {
  CamFetch::Request r;
  r.urlField = field;
  r.lastModified = lastModified;
  return r;
}

}  // namespace

class TestCamFetch : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void oneFetchReportsInOrder() {
    Srv server;
    server.enqueue(Srv::chunked(
        Srv::response(200, "PICTURE", "image/jpeg", {"Last-Modified: Mon, 1 Jan"}), {}, true));
    CamFetch fetch;
    Recorder r(fetch);
    QSignalSpy finished(&fetch, &CamFetch::finished);
    fetch.start(request(server.hostPort() + "/a/b.jpg"));
    QVERIFY(fetch.isRunning());
    QVERIFY(finished.wait());
    QVERIFY(!fetch.isRunning());
    QCOMPARE(r.log.first(), "status  Connecting to " + server.hostPort());
    QCOMPARE(r.log.at(1), QString("status  Connected!"));
    QCOMPARE(
        r.log.mid(r.log.size() - 3),
        QStringList({"status  Getting Image [100% of 0kb]",
                     "picture 127.0.0.1/a/b.jpg http://127.0.0.1/a/b.jpg Mon, 1 Jan", "finished"}));
    QCOMPARE(r.body, QByteArray("PICTURE"));
    QCOMPARE(fetch.received(), 7);
  }

  // Many fetchers at once, each with its own server, none sees another's reply.
  void manyAtOnce() {
    constexpr int kCount = 8;
    std::vector<std::unique_ptr<Srv>> servers;
    std::vector<std::unique_ptr<CamFetch>> fetches;
    std::vector<std::unique_ptr<Recorder>> records;
    for (int i = 0; i < kCount; ++i) {
      servers.push_back(std::make_unique<Srv>());
      servers.back()->enqueue(
          Srv::chunked(Srv::response(200, "BODY" + QByteArray::number(i)), {5, 5, 5}));
      fetches.push_back(std::make_unique<CamFetch>());
      records.push_back(std::make_unique<Recorder>(*fetches.back()));
    }
    for (int i = 0; i < kCount; ++i) fetches[i]->start(request(servers[i]->hostPort() + "/x.jpg"));
    for (int i = 0; i < kCount; ++i) {
      QTRY_VERIFY(!fetches[i]->isRunning());
      QCOMPARE(records[i]->body, "BODY" + QByteArray::number(i));
      QCOMPARE(records[i]->log.last(), QString("finished"));
    }
  }

  void abortIsQuiet() {
    Srv server;
    server.enqueueSilence();
    CamFetch fetch;
    Recorder r(fetch);
    QSignalSpy asked(&server, &Srv::requestReceived);
    fetch.start(request(server.hostPort() + "/x.jpg"));
    QVERIFY(asked.wait());
    QTRY_COMPARE(r.log.size(), 2);  // connecting, connected
    fetch.abort();
    QVERIFY(!fetch.isRunning());
    QVERIFY(!fetch.silenceTimer()->isActive());
    QTest::qWait(50);
    QCOMPARE(r.log.size(), 2);
  }

  // A fetch that cannot start still ends with finished.
  void badStart_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("status");
    QTest::newRow("no host") << "/x.jpg"
                             << "  Error: No host name";
    QTest::newRow("port") << "h:99999/x"
                          << "  Error: Invalid port number";
  }
  void badStart() {
    QFETCH(QString, field);
    CamFetch fetch;
    Recorder r(fetch);
    fetch.start(request(field));
    QFETCH(QString, status);
    QCOMPARE(r.log.mid(1), QStringList({"failed" + status + "|", "finished"}));
    QVERIFY(!fetch.isRunning());
  }

  void notModified() {
    Srv server;
    server.enqueue({Srv::send("HTTP/1.0 304 Not Modified\r\n\r\n")});
    CamFetch fetch;
    Recorder r(fetch);
    QSignalSpy finished(&fetch, &CamFetch::finished);
    fetch.start(request(server.hostPort() + "/x.jpg", "Tue, 2 Feb"));
    QVERIFY(finished.wait());
    QCOMPARE(r.log.mid(r.log.size() - 2), QStringList({"notModified", "finished"}));
    QVERIFY(server.requests().at(0).contains("\r\nif-Modified-Since: Tue, 2 Feb\r\n"));
  }

  void backoff_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("seconds");
    QTest::newRow("no failure") << 30 << 0 << 30;
    QTest::newRow("one") << 1 << 1 << 2;
    QTest::newRow("three") << 1 << 3 << 8;
    QTest::newRow("capped") << 30 << 5 << 600;
    QTest::newRow("many") << 1 << 1000 << 600;
    QTest::newRow("long period") << 900 << 0 << 900;
    QTest::newRow("long period, failed") << 900 << 1 << 600;
  }
  void backoff() {
    QFETCH(int, period);
    QFETCH(int, failures);
    QTEST(retrybackoff::delaySeconds(period, failures), "seconds");
  }
};

QTEST_GUILESS_MAIN(TestCamFetch)
#include "tst_camfetch.moc"
