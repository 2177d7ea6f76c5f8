#include <QBuffer>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "feed/CamFeed.h"
#include "feed/PictureBuffers.h"
#include "support/TestHttpServer.h"

Q_DECLARE_METATYPE(FeedPicture)
Q_DECLARE_METATYPE(FetchError)

namespace {

QByteArray jpegOf(QSize size, QColor colour, bool progressive = false) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return out;
}

QByteArray reply(const QByteArray& body) { return TestHttpServer::response(200, body); }

}  // namespace

// The fetch loop without a widget: a real loopback peer, the feed's signals.
class TestCamFeed : public QObject {
  Q_OBJECT
 private:
  TestHttpServer* server = nullptr;
  CamFeed* feed = nullptr;

  void serve(const QByteArray& body) { server->enqueue({TestHttpServer::send(reply(body))}); }

 private Q_SLOTS:
  void init() {
    qRegisterMetaType<FeedPicture>();
    qRegisterMetaType<FetchError>();
    server = new TestHttpServer(this);
    feed = new CamFeed(nullptr, this);
    feed->setUrlField(server->hostPort() + "/cam.jpg");
    // The tests tick the countdown themselves.
    feed->tickTimer()->setInterval(3600 * 1000);
  }
  void cleanup() {
    delete feed;
    delete server;
  }

  // A still comes decoded off the user-interface thread, at the fit asked for
  // (JPEG's own reductions), with its encoded bytes, own size and arrival time.
  void stillIsDecodedAtTheFitOffTheMainThread() {
    const QByteArray body = jpegOf({1600, 1200}, Qt::red);
    serve(body);
    feed->setFit({400, 300});
    QThread* decodedOn = nullptr;
    feed->setThumbnailer([&decodedOn](const QImage& image) {
      decodedOn = QThread::currentThread();
      return image.scaled(8, 6);
    });
    QSignalSpy pictures(feed, &CamFeed::picture);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    feed->refreshNow();
    QVERIFY(feed->fetching());
    QVERIFY(pictures.wait(10000));
    const auto picture = pictures.first().first().value<FeedPicture>();
    QCOMPARE(picture.encoded, body);
    QCOMPARE(picture.image.size(), QSize(400, 300));
    QCOMPARE(picture.fullSize, QSize(1600, 1200));
    QCOMPARE(picture.thumbnail.size(), QSize(8, 6));
    QVERIFY(decodedOn && decodedOn != QThread::currentThread());
    QVERIFY(picture.arrived >= before && picture.arrived.timeSpec() == Qt::UTC);
    QVERIFY(!picture.live);
    QVERIFY(picture.source.endsWith("/cam.jpg"));
    QCOMPARE(qRgb(qRed(picture.image.pixel(200, 150)) > 200 ? 255 : 0, 0, 0), qRgb(255, 0, 0));
    QVERIFY(!feed->fetching());
    QCOMPARE(feed->state(), CamFeed::State::Idle);
  }

  // What a still's decode freed (the picture before its final scaling) is
  // kept for the next decode, and given back once no other still follows.
  void aStillsFreedMemoryIsGivenBack() {
    serve(jpegOf({1600, 1200}, Qt::red));
    // JPEG's 1/2 gives 800 x 600 (1,920,000 bytes in RGB32), then scaled to fit.
    feed->setFit({500, 375});
    QSignalSpy pictures(feed, &CamFeed::picture);
    feed->refreshNow();
    QVERIFY(pictures.wait(10000));
    QCOMPARE(pictures.first().first().value<FeedPicture>().image.size(), QSize(500, 375));
    QVERIFY(PictureBuffers::shared().idleBytes() >= std::size_t(1'920'000));
    QTRY_COMPARE_WITH_TIMEOUT(PictureBuffers::shared().idleBytes(), std::size_t(0), 10000);
  }

  // New Images Only: the same body again is no new picture; off, it is one.
  void newImagesOnly_data() {
    QTest::addColumn<bool>("newOnly");
    QTest::addColumn<int>("pictures");
    QTest::newRow("on") << true << 1;
    QTest::newRow("off") << false << 2;
  }
  void newImagesOnly() {
    QFETCH(bool, newOnly);
    serve(jpegOf({32, 24}, Qt::blue));
    feed->setNewOnly(newOnly);
    QSignalSpy pictures(feed, &CamFeed::picture);
    QSignalSpy unchanged(feed, &CamFeed::unchanged);
    feed->refreshNow();
    QVERIFY(pictures.wait(10000));
    feed->refreshNow();
    QTRY_VERIFY_WITH_TIMEOUT(!feed->fetching(), 10000);
    QTEST(int(pictures.size()), "pictures");
    QCOMPARE(unchanged.size(), newOnly ? 1 : 0);
    if (newOnly)
      QCOMPARE(unchanged.first().first().value<CamFeed::Unchanged>(), CamFeed::Unchanged::SameBody);
    else {  // the same bytes twice are held once, and are two pictures by their keys
      const auto first = pictures[0].first().value<FeedPicture>();
      const auto second = pictures[1].first().value<FeedPicture>();
      QVERIFY(second.encoded.isSharedWith(first.encoded));
      QVERIFY(second.arrived > first.arrived);
      QVERIFY(second.key() != first.key());
    }
  }

  // What is no picture fails, changes nothing, and the next fetch works.
  void notAPictureFailsAndTheNextFetchWorks() {
    server->enqueue({TestHttpServer::send(reply("this is text, not a picture"))});
    serve(jpegOf({32, 24}, Qt::green));
    QSignalSpy failed(feed, &CamFeed::failed);
    QSignalSpy pictures(feed, &CamFeed::picture);
    feed->refreshNow();
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().value<FetchError>().kind, FetchError::Kind::NotAPicture);
    QCOMPARE(feed->state(), CamFeed::State::Failed);
    QCOMPARE(feed->failures(), 1);
    feed->refreshNow();
    QVERIFY(pictures.wait(10000));
    QCOMPARE(feed->failures(), 0);
    QCOMPARE(pictures.size(), 1);
  }

  // Watching: the period counts down, a failure waits the back-off (twice the
  // period after one failure), a success the period again.
  void watchingCountsDownAndBacksOff() {
    server->enqueue({TestHttpServer::send(TestHttpServer::response(404, "gone", "text/html"))});
    serve(jpegOf({32, 24}, Qt::green));
    feed->countdown().setPeriod(3);
    QStringList texts;
    connect(feed, &CamFeed::countdownText, this, [&texts](const QString& t) { texts << t; });
    feed->start();
    QCOMPARE(feed->state(), CamFeed::State::Waiting);
    QCOMPARE(texts.last(), QString("Timer: Refreshing in 3 sec(s)"));
    feed->tick();
    QCOMPARE(feed->secondsLeft(), 2);
    feed->tick();
    QVERIFY(!feed->fetching());
    feed->tick();
    QVERIFY(feed->fetching());
    QVERIFY(!feed->tickTimer()->isActive());
    QSignalSpy failed(feed, &CamFeed::failed);
    QVERIFY(failed.wait(10000));
    QCOMPARE(texts.last(), QString("Timer: Retrying in 6 sec(s)"));
    QCOMPARE(feed->secondsLeft(), 6);
    QVERIFY(feed->tickTimer()->isActive());
    for (int i = 0; i < 5; ++i) feed->tick();
    QVERIFY(!feed->fetching());
    QSignalSpy pictures(feed, &CamFeed::picture);
    feed->tick();
    QVERIFY(pictures.wait(10000));
    QCOMPARE(feed->state(), CamFeed::State::Waiting);
    QCOMPARE(feed->secondsLeft(), 3);
    QVERIFY(!feed->retrying());
    feed->stop();
    QCOMPARE(feed->state(), CamFeed::State::Idle);
    QVERIFY(!feed->tickTimer()->isActive());
  }

  // Each failure in a row doubles the wait; the first success brings the
  // period back and clears the count.
  void backOffDoublesUntilASuccess() {
    const TestHttpServer::Script notFound{
        TestHttpServer::send(TestHttpServer::response(404, "gone", "text/html")),
        TestHttpServer::close()};
    server->enqueue(notFound);
    server->enqueue(notFound);
    server->enqueue(notFound);
    serve(jpegOf({32, 24}, Qt::green));
    feed->countdown().setPeriod(3);
    QSignalSpy failed(feed, &CamFeed::failed);
    QSignalSpy pictures(feed, &CamFeed::picture);
    feed->start();
    int waited = 3;
    for (const int retry : {6, 12, 24}) {
      for (int i = 0; i < waited; ++i) {
        QVERIFY(!feed->fetching());
        feed->tick();
      }
      QVERIFY(feed->fetching());
      const qsizetype before = failed.size();
      QTRY_VERIFY_WITH_TIMEOUT(failed.size() > before, 10000);
      QCOMPARE(feed->failures(), int(before) + 1);
      QVERIFY(feed->retrying());
      QCOMPARE(feed->secondsLeft(), retry);
      waited = retry;
    }
    for (int i = 0; i < waited; ++i) feed->tick();
    QVERIFY(pictures.wait(10000));
    QCOMPARE(feed->failures(), 0);
    QVERIFY(!feed->retrying());
    QCOMPARE(feed->secondsLeft(), 3);
  }

  // Errors reach the feed as a kind, the feed fails, and the next fetch works.
  void errorsFailTheFetch_data() {
    QTest::addColumn<int>("how");  // 0 the reply below, 1 silence, 2 a closed port, 3 a bad port
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("kind");
    using K = FetchError::Kind;
    const QByteArray cut = reply(jpegOf({32, 24}, Qt::red)).chopped(40);
    QTest::newRow("404") << 0 << TestHttpServer::response(404, "gone", "text/html")
                         << int(K::NotFound);
    QTest::newRow("cut short") << 0 << cut << int(K::PictureIncomplete);
    QTest::newRow("broken chunks")
        << 0 << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n")
        << int(K::BadReply);
    QTest::newRow("silence") << 1 << QByteArray() << int(K::TimedOut);
    QTest::newRow("refused") << 2 << QByteArray() << int(K::ConnectionRefused);
    QTest::newRow("bad port") << 3 << QByteArray() << int(K::InvalidPort);
  }
  void errorsFailTheFetch() {
    QFETCH(int, how);
    QFETCH(QByteArray, reply);
    QFETCH(int, kind);
    if (how == 0) server->enqueue({TestHttpServer::send(reply), TestHttpServer::close()});
    if (how == 1) server->enqueueSilence();
    const QString good = feed->urlField();
    if (how == 2) {
      QTcpServer closed;
      QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
      feed->setUrlField(QStringLiteral("127.0.0.1:%1/cam.jpg").arg(closed.serverPort()));
    }
    if (how == 3) feed->setUrlField(QStringLiteral("127.0.0.1:70000/cam.jpg"));
    feed->fetch().setSilenceMs(300);
    QSignalSpy failed(feed, &CamFeed::failed);
    QSignalSpy pictures(feed, &CamFeed::picture);
    feed->refreshNow();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QCOMPARE(int(failed.first().first().value<FetchError>().kind), kind);
    QCOMPARE(feed->state(), CamFeed::State::Failed);
    QVERIFY(!feed->fetching());
    QCOMPARE(pictures.size(), 0);
    feed->setUrlField(good);
    serve(jpegOf({32, 24}, Qt::green));
    feed->refreshNow();
    QVERIFY(pictures.wait(10000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(feed->failures(), 0);
  }

  // New Images Only asks with the stored date; the server's 304 is no
  // picture and no failure.
  void notModifiedIsUnchanged() {
    server->enqueue({TestHttpServer::send("HTTP/1.0 304 Not Modified\r\n\r\n")});
    feed->setLastModifiedLookup(
        [](const QString&) { return QStringLiteral("Sat, 19 Dec 2026 06:00:00 GMT"); });
    QSignalSpy unchanged(feed, &CamFeed::unchanged);
    QSignalSpy failed(feed, &CamFeed::failed);
    QSignalSpy pictures(feed, &CamFeed::picture);
    feed->refreshNow();
    QVERIFY(unchanged.wait(10000));
    QCOMPARE(unchanged.first().first().value<CamFeed::Unchanged>(),
             CamFeed::Unchanged::NotModified);
    QVERIFY(server->requests().first().contains(
        "\r\nif-Modified-Since: Sat, 19 Dec 2026 06:00:00 GMT\r\n"));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(pictures.size(), 0);
    QCOMPARE(feed->failures(), 0);
  }

  // A fetch cancelled before its still is decoded shows nothing.
  void cancelledStillIsNotShown() {
    serve(jpegOf({2000, 1500}, Qt::red));
    QSignalSpy pictures(feed, &CamFeed::picture);
    QSignalSpy ended(feed, &CamFeed::fetchEnded);
    feed->refreshNow();
    QVERIFY(ended.wait(10000));
    feed->cancel();
    serve(jpegOf({16, 12}, Qt::blue));
    feed->refreshNow();
    QVERIFY(pictures.wait(10000));
    QTest::qWait(0);
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pictures.first().first().value<FeedPicture>().image.size(), QSize(16, 12));
  }

  // A gate holds each fetch until it lets it through.
  void gateHoldsTheFetch() {
    serve(jpegOf({16, 12}, Qt::blue));
    CamFeed::Go held;
    feed->setFetchGate([&held](CamFeed::Go go) { held = std::move(go); });
    QSignalSpy pictures(feed, &CamFeed::picture);
    feed->refreshNow();
    QVERIFY(feed->fetching());
    QCOMPARE(server->connections(), 0);
    QVERIFY(held());
    QVERIFY(pictures.wait(10000));
    // A fetch dropped while held is not started when let through late.
    feed->refreshNow();
    CamFeed::Go stale = held;
    feed->cancel();
    QVERIFY(!stale());
  }
};

QTEST_GUILESS_MAIN(TestCamFeed)
#include "tst_camfeed.moc"
