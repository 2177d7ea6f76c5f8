// A cam feed on an rtsp:// field, against GStreamer's rtsp-server: one
// picture without a watch, a live stream with one history sample per period
// while watching, and the feed's own errors and back-off when it fails.
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "common/PasswordStore.h"
#include "common/UserInfo.h"
#include "feed/CamFeed.h"
#include "support/RtspPeer.h"

Q_DECLARE_METATYPE(FeedPicture)
Q_DECLARE_METATYPE(FetchError)
Q_DECLARE_METATYPE(CamFetch::LoginRequest)

namespace {

std::unique_ptr<RtspPeer> startPeer(const QString& kind) {
  QString why;
  auto peer = RtspPeer::start(kind, {}, &why);
  if (!peer) qWarning("%s", qPrintable(why));
  return peer;
}

}  // namespace

class TestCamFeedRtsp : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void onePictureWithoutWatch_data() {
    QTest::addColumn<QString>("extra");
    QTest::newRow("plain") << QString();
    // Kept out of the address the demuxer gets.
    QTest::newRow("extra header") << QStringLiteral("\x01X-Token: 1");
  }
  void onePictureWithoutWatch() {
    QFETCH(QString, extra);
    auto peer = startPeer(QStringLiteral("h264"));
    QVERIFY(peer);
    CamFeed feed;
    feed.setUrlField(peer->url() + extra);
    QSignalSpy pictures(&feed, &CamFeed::picture);
    QSignalSpy ended(&feed, &CamFeed::fetchEnded);
    feed.refreshNow();
    QVERIFY(pictures.wait(20000));
    const auto picture = pictures.first().first().value<FeedPicture>();
    QVERIFY(!picture.live);
    QVERIFY(picture.sample);
    QCOMPARE(QImage::fromData(picture.encoded, "JPEG").size(), QSize(320, 240));
    QCOMPARE(picture.source, peer->url() + extra);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(feed.state(), CamFeed::State::Idle);
    QVERIFY(!feed.isLive());
  }

  void playsLiveWhileWatching() {
    auto peer = startPeer(QStringLiteral("mjpeg"));
    QVERIFY(peer);
    CamFeed feed;
    feed.setUrlField(peer->url());
    feed.setFit(QSize(160, 160));
    QList<FeedPicture> got;
    connect(&feed, &CamFeed::picture, this, [&](const FeedPicture& p) { got.append(p); });
    feed.start();
    feed.refreshNow();
    QTRY_VERIFY_WITH_TIMEOUT(got.size() >= 30, 20000);
    QVERIFY(feed.isLive());
    QCOMPARE(feed.state(), CamFeed::State::Live);
    int samples = 0;
    for (const FeedPicture& p : got) {
      QVERIFY(p.live);
      QVERIFY(p.image.width() <= 160 && p.image.height() <= 160);
      if (p.sample) {
        ++samples;
        QCOMPARE(QImage::fromData(p.encoded, "JPEG").size(), QSize(320, 240));
      }
    }
    // The default period is one second: a sample a second at 25 fps.
    QVERIFY2(samples >= 1 && samples <= 3, qPrintable(QString::number(samples)));
    QVERIFY(feed.liveFps() > 10);
    feed.stop();
    QCOMPARE(feed.state(), CamFeed::State::Idle);
    QVERIFY(!feed.isLive());
  }

  // Each frame of the source reaches the feed's pictures once, the period's
  // sample among them: 50 frames give at most 50 pictures, never one twice.
  void eachFrameOnce() {
    QString why;
    auto peer = RtspPeer::start(QStringLiteral("h264"), {"--frames", "50"}, &why);
    QVERIFY2(peer, qPrintable(why));
    CamFeed feed;
    feed.setUrlField(peer->url());
    feed.setFit(QSize(160, 160));
    QList<FeedPicture> got;
    bool ended = false;
    connect(&feed, &CamFeed::picture, this, [&](const FeedPicture& p) {
      if (!ended) got.append(p);
    });
    connect(&feed, &CamFeed::failed, this, [&] { ended = true; });
    feed.start();
    feed.refreshNow();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    feed.stop();
    QVERIFY2(got.size() >= 25 && got.size() <= 50, qPrintable(QString::number(got.size())));
    int samples = 0;
    for (qsizetype i = 0; i < got.size(); ++i) {
      QVERIFY(got[i].live);
      QCOMPARE(got[i].fullSize, QSize(320, 240));
      if (got[i].sample) ++samples;
      if (i > 0) QVERIFY(got[i].image.cacheKey() != got[i - 1].image.cacheKey());
      // Each picture its own key, as the history and alert marks need.
      if (i > 0) QVERIFY(got[i].arrived > got[i - 1].arrived);
    }
    // Two seconds of frames at one sample a second.
    QVERIFY2(samples >= 1 && samples <= 3, qPrintable(QString::number(samples)));
    QVERIFY(got.first().sample);
  }

  // The cam's own UDP setting is asked for the field being opened (the server
  // takes UDP only), and a new fit rescales the stream playing.
  void udpOfTheCamAndNewFitWhilePlaying() {
    QString why;
    auto peer = RtspPeer::start(QStringLiteral("h264"), {"--udp-only"}, &why);
    QVERIFY2(peer, qPrintable(why));
    CamFeed feed;
    QStringList asked;
    feed.setUdpFor([&](const QString& field) {
      asked.append(field);
      return field == peer->url();
    });
    feed.setUrlField(peer->url());
    feed.setFit(QSize(160, 160));
    QList<QSize> sizes;
    connect(&feed, &CamFeed::picture, this, [&](const FeedPicture& p) {
      if (!p.sample) sizes.append(p.image.size());
    });
    feed.start();
    feed.refreshNow();
    QTRY_VERIFY_WITH_TIMEOUT(sizes.size() >= 10, 20000);
    QCOMPARE(asked, QStringList{peer->url()});
    QCOMPARE(sizes.last(), QSize(160, 120));
    feed.setFit(QSize(80, 80));
    QTRY_VERIFY_WITH_TIMEOUT(sizes.last() == QSize(80, 60), 20000);
    QVERIFY(feed.isLive());
    feed.stop();
  }

  // A failure is the feed's own error, and while watching it waits its back-off.
  void failsWithTheFeedsError() {
    auto peer = startPeer(QStringLiteral("unknown"));
    QVERIFY(peer);
    CamFeed feed;
    feed.setUrlField(peer->url());
    QSignalSpy failed(&feed, &CamFeed::failed);
    feed.start();
    feed.refreshNow();
    QVERIFY(failed.wait(20000));
    const auto error = failed.first().first().value<FetchError>();
    QCOMPARE(error.kind, FetchError::Kind::NotAPicture);
    QCOMPARE(error.detail, QStringLiteral("X-GST"));
    QCOMPARE(fetchErrorStatusText(error), QStringLiteral("  Error: Not a picture."));
    QCOMPARE(feed.failures(), 1);
    QVERIFY(feed.retrying());
  }

  // A user@ field: the password from the store, else asked for; a refused
  // one is forgotten and asked for again, twice at most.
  void logins_data() {
    QTest::addColumn<QString>("stored");       // in the store beforehand; empty: none
    QTest::addColumn<QStringList>("typed");    // answers to each login asked for; "-": cancel
    QTest::addColumn<QList<bool>>("retries");  // each request's retry flag
    QTest::addColumn<bool>("plays");
    const QString right = QStringLiteral("p@ss:w/rd");
    QTest::newRow("from the store") << right << QStringList() << QList<bool>() << true;
    QTest::newRow("asked, then kept")
        << QString() << QStringList{right} << QList<bool>{false} << true;
    QTest::newRow("stored one refused")
        << QStringLiteral("old") << QStringList{right} << QList<bool>{true} << true;
    QTest::newRow("cancelled") << QString() << QStringList{QStringLiteral("-")}
                               << QList<bool>{false} << false;
    QTest::newRow("refused twice")
        << QString() << QStringList{"bad", "worse", right} << QList<bool>{false, true} << false;
  }
  void logins() {
    QFETCH(QString, stored);
    QFETCH(QStringList, typed);
    QFETCH(QList<bool>, retries);
    QFETCH(bool, plays);
    QString why;
    auto peer = RtspPeer::start(QStringLiteral("h264"),
                                {"--user", "viewer", "--password", "p@ss:w/rd"}, &why);
    QVERIFY2(peer, qPrintable(why));
    const QString id = "rtsp://viewer@127.0.0.1:" + QString::number(peer->port());
    MemoryPasswordStore store;
    if (!stored.isEmpty()) store.secrets.insert(id, stored);
    Passwords passwords(&store);
    Passwords::setInstance(&passwords);
    const auto restore = qScopeGuard([] { Passwords::setInstance(nullptr); });

    CamFeed feed;
    feed.setUrlField(peer->url(QStringLiteral("viewer")));
    QList<CamFetch::LoginRequest> asked;
    connect(
        &feed, &CamFeed::loginNeeded, this,
        [&](const CamFetch::LoginRequest& request) {
          asked.append(request);
          QVERIFY(feed.awaitingLogin());
          const QString answer = typed.value(asked.size() - 1, QStringLiteral("-"));
          if (answer == QLatin1String("-")) return feed.cancelLogin();
          feed.provideLogin(request.user, answer, true);
        },
        Qt::QueuedConnection);
    QSignalSpy pictures(&feed, &CamFeed::picture);
    QSignalSpy failed(&feed, &CamFeed::failed);
    feed.refreshNow();
    QTRY_VERIFY_WITH_TIMEOUT(!pictures.isEmpty() || !failed.isEmpty(), 30000);

    QCOMPARE(asked.size(), retries.size());
    for (int i = 0; i < asked.size(); ++i) {
      QCOMPARE(asked[i].host, "127.0.0.1:" + QString::number(peer->port()));
      QCOMPARE(asked[i].user, QStringLiteral("viewer"));
      QCOMPARE(asked[i].retry, retries[i]);
    }
    QVERIFY(!feed.awaitingLogin());
    QCOMPARE(pictures.size(), plays ? 1 : 0);
    if (plays) {
      QCOMPARE(store.secrets.value(id), QStringLiteral("p@ss:w/rd"));
      // Nothing shown or kept of the picture holds the password.
      QVERIFY(!pictures.first().first().value<FeedPicture>().source.contains("p@ss"));
    } else {
      QCOMPARE(failed.first().first().value<FetchError>().kind, FetchError::Kind::LoginRefused);
      // A refused password is not offered again in this run.
      QVERIFY(!passwords.known(*userinfo::keyOf(peer->url(QStringLiteral("viewer")))));
    }
  }

  // With no one to ask, a refused stream fails at once.
  void loginWithNoOneToAsk() {
    QString why;
    auto peer =
        RtspPeer::start(QStringLiteral("h264"), {"--user", "viewer", "--password", "x"}, &why);
    QVERIFY2(peer, qPrintable(why));
    CamFeed feed;
    feed.setUrlField(peer->url(QStringLiteral("viewer")));
    QSignalSpy failed(&feed, &CamFeed::failed);
    feed.refreshNow();
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.first().first().value<FetchError>().kind, FetchError::Kind::LoginRefused);
    QVERIFY(!feed.awaitingLogin());
  }
};

QTEST_GUILESS_MAIN(TestCamFeedRtsp)
#include "tst_camfeedrtsp.moc"
