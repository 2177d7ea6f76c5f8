#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "feed/CamFeed.h"
#include "feed/RefreshCountdown.h"
#include "support/PictureFiles.h"
#include "support/TestHttpServer.h"

Q_DECLARE_METATYPE(FeedPicture)
Q_DECLARE_METATYPE(FetchError)

// The countdown's texts, which the viewer shows on its Timer button, as the
// feed's timer ticks: no widget, a real loopback peer.
class TestCamFeedCountdown : public QObject {
  Q_OBJECT
 private:
  TestHttpServer* server = nullptr;
  CamFeed* feed = nullptr;
  QStringList texts;

  // One second of the countdown passes, sent the way its timer sends it; a
  // stopped timer sends nothing.
  bool tick() {
    QTimer* timer = feed->tickTimer();
    if (!timer->isActive()) return false;
    return QMetaObject::invokeMethod(timer, "timeout");
  }
  void serve404() {
    server->enqueue({TestHttpServer::send(TestHttpServer::response(404, "gone", "text/html")),
                     TestHttpServer::close()});
  }
  void servePicture() {
    server->enqueue(
        {TestHttpServer::send(TestHttpServer::response(200, picturefiles::jpeg(16, 12, 1)))});
  }

 private Q_SLOTS:
  void init() {
    qRegisterMetaType<FeedPicture>();
    qRegisterMetaType<FetchError>();
    server = new TestHttpServer(this);
    feed = new CamFeed(nullptr, this);
    feed->setUrlField(server->hostPort() + "/cam.jpg");
    // The tests send the ticks themselves; the timer runs but never fires.
    feed->tickTimer()->setInterval(3600 * 1000);
    texts.clear();
    connect(feed, &CamFeed::countdownText, this, [this](const QString& t) { texts << t; });
  }
  void cleanup() {
    delete feed;
    delete server;
  }

  // The count's arithmetic alone.
  void countdownTicks() {
    RefreshCountdown c;
    QCOMPARE(c.press(), QString("Timer: Refreshing in 30 sec(s)"));
    for (int i = 1; i < 30; ++i) {
      QCOMPARE(c.tick(true), RefreshCountdown::Tick::Counting);
      QCOMPARE(c.tooltip(), QString("Refreshing in %1 sec(s)").arg(30 - i));
    }
    QCOMPARE(c.tick(true), RefreshCountdown::Tick::Fetch);
    QCOMPARE(c.tooltip(), QString("Refreshing in 30 sec(s)"));
    // A shorter period chosen mid-count fetches at the next tick.
    for (int i = 0; i < 20; ++i) c.tick(true);
    c.setPeriod(10);
    QCOMPARE(c.tick(true), RefreshCountdown::Tick::Fetch);
    c.setPeriod(1);
    QCOMPARE(c.tick(false), RefreshCountdown::Tick::StopNoUrl);
  }

  void pressingAgainRestartsTheCount() {
    RefreshCountdown c;
    c.press();
    c.tick(true);
    c.tick(true);
    c.press();
    c.press();
    QCOMPARE(c.periodText(), QString("r30"));
    c.tick(true);
    QCOMPARE(c.counter(), 1);
  }

  // Each tick counts the period down; the last one fetches, and the count
  // starts again from the period while the fetch runs.
  void ticksCountThePeriodDown() {
    servePicture();
    feed->countdown().setPeriod(5);
    feed->start();
    QCOMPARE(texts, QStringList{"Timer: Refreshing in 5 sec(s)"});
    QVERIFY(feed->tickTimer()->isActive());
    for (int left = 4; left >= 1; --left) {
      QVERIFY(tick());
      QCOMPARE(texts.last(), QString("Refreshing in %1 sec(s)").arg(left));
      QCOMPARE(feed->secondsLeft(), left);
      QVERIFY(!feed->fetching());
      QCOMPARE(server->connections(), 0);
    }
    QSignalSpy pictures(feed, &CamFeed::picture);
    QVERIFY(tick());
    QVERIFY(feed->fetching());
    QCOMPARE(texts.last(), QString("Refreshing in 5 sec(s)"));
    // No ticks while the fetch runs: its end starts the next count.
    QVERIFY(!feed->tickTimer()->isActive());
    QVERIFY(!tick());
    QVERIFY(pictures.wait(10000));
    QCOMPARE(server->requests().size(), 1);
    QVERIFY(server->requests().first().startsWith("GET /cam.jpg HTTP/1.0\r\n"));
    QVERIFY(feed->tickTimer()->isActive());
    QVERIFY(tick());
    QCOMPARE(texts.last(), QString("Refreshing in 4 sec(s)"));
    feed->stop();
    QCOMPARE(texts.last(), QString());
    QVERIFY(!feed->tickTimer()->isActive());
    QVERIFY(!tick());
  }

  // After a failure the wait is counted down under its own text; the first
  // success brings the period's text back.
  void retryIsCountedDownUnderItsOwnText() {
    serve404();
    serve404();
    servePicture();
    feed->countdown().setPeriod(5);
    QSignalSpy failed(feed, &CamFeed::failed);
    QSignalSpy pictures(feed, &CamFeed::picture);
    feed->start();
    for (int i = 0; i < 5; ++i) QVERIFY(tick());
    QVERIFY(failed.wait(10000));
    for (const int wait : {10, 20}) {
      QCOMPARE(texts.last(), QString("Timer: Retrying in %1 sec(s)").arg(wait));
      QCOMPARE(feed->secondsLeft(), wait);
      QVERIFY(tick());
      QCOMPARE(texts.last(), QString("Timer: Retrying in %1 sec(s)").arg(wait - 1));
      for (int i = 1; i < wait - 1; ++i) QVERIFY(tick());
      QVERIFY(!feed->fetching());
      QVERIFY(tick());
      QVERIFY(feed->fetching());
      QTRY_COMPARE_WITH_TIMEOUT(failed.size() + pictures.size(), wait == 10 ? 2 : 3, 10000);
    }
    QCOMPARE(pictures.size(), 1);
    QVERIFY(tick());
    QCOMPARE(texts.last(), QString("Refreshing in 4 sec(s)"));
  }

  // Stopping during a failure's wait drops the wait: started again, the
  // countdown runs the plain period.
  void stopDropsTheRetry() {
    serve404();
    feed->countdown().setPeriod(30);
    QSignalSpy failed(feed, &CamFeed::failed);
    feed->start();
    feed->refreshNow();
    QVERIFY(failed.wait(10000));
    QCOMPARE(texts.last(), QString("Timer: Retrying in 60 sec(s)"));
    QVERIFY(feed->retrying());
    feed->stop();
    QCOMPARE(texts.last(), QString());
    QVERIFY(!feed->retrying());
    QCOMPARE(feed->failures(), 0);
    feed->start();
    QCOMPARE(texts.last(), QString("Timer: Refreshing in 30 sec(s)"));
    QVERIFY(tick());
    QCOMPARE(texts.last(), QString("Refreshing in 29 sec(s)"));
  }

  // Without an address the countdown stops at its end and fetches nothing.
  void noAddressStopsTheCount() {
    feed->setUrlField(QString());
    feed->countdown().setPeriod(2);
    feed->start();
    QVERIFY(tick());
    QVERIFY(tick());
    QVERIFY(!feed->fetching());
    QVERIFY(!feed->tickTimer()->isActive());
    QCOMPARE(server->connections(), 0);
  }
};

QTEST_GUILESS_MAIN(TestCamFeedCountdown)
#include "tst_camfeedcountdown.moc"
