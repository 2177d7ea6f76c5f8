// A cam feed on an rtsp:// field, against GStreamer's rtsp-server: one
// picture without a watch, a live stream with one history sample per period
// while watching, and the feed's own errors and back-off when it fails.
#include <QSignalSpy>
#include <QTest>

#include "feed/CamFeed.h"
#include "support/RtspPeer.h"

Q_DECLARE_METATYPE(FeedPicture)
Q_DECLARE_METATYPE(FetchError)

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
};

QTEST_GUILESS_MAIN(TestCamFeedRtsp)
#include "tst_camfeedrtsp.moc"
