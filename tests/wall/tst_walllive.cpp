// Streams on the wall against GStreamer's rtsp-server: tiles play live for as
// long as the wall is open, their openings take turns per host, hidden tiles
// decode key frames only, dropped streams come back, and a cam's stream
// settings (sub-stream, UDP) are followed.
#include <QTcpServer>
#include <QtTest>

#include "common/IniFile.h"
#include "common/StreamPrefs.h"
#include "feed/CamFeed.h"
#include "support/RtspPeer.h"
#include "wall/TileFeed.h"
#include "wall/WallTile.h"
#include "wall/WallWindow.h"

namespace {

std::unique_ptr<RtspPeer> startPeer(const QStringList& options) {
  QString why;
  auto peer = RtspPeer::start(QStringLiteral("h264"), options, &why);
  if (!peer) qWarning("%s", qPrintable(why));
  return peer;
}

quint16 closedPort() {
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  return closed.serverPort();
}

TileFeed* feed(WallWindow& wall, int i) { return wall.tiles().at(i)->feed(); }

bool allPlay(WallWindow& wall, int pictures) {
  for (WallTile* tile : wall.tiles())
    if (tile->feed()->refreshes() < pictures || tile->feed()->phase() != tilestatus::Phase::Live)
      return false;
  return true;
}

}  // namespace

class TestWallLive : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Sixteen tiles of one host all play at once, although the host is opened
  // by four at a time: an opening stream holds a turn until it plays.
  void sixteenTilesOfOneHostPlay() {
    auto peer = startPeer({"--size", "160x120"});
    QVERIFY(peer);
    int most = 0;  // before the wall, which reports to the end
    WallWindow wall;
    wall.resize(640, 480);
    wall.setPeriod(30);
    QList<WallCam> cams;
    for (int i = 0; i < 16; ++i)
      cams.append({QString::number(i), peer->url() + "?" + QString::number(i)});
    wall.setCams(cams);
    for (WallTile* tile : wall.tiles())
      connect(tile->feed(), &TileFeed::changed, this,
              [&] { most = std::max(most, wall.limiter().running("127.0.0.1")); });
    wall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wall));
    // A still per period would give one picture in 30 s; live gives 25 a second.
    QTRY_VERIFY_WITH_TIMEOUT(allPlay(wall, 50), 60000);
    QVERIFY2(most >= 1 && most <= 4, qPrintable(QString::number(most)));
    QCOMPARE(wall.limiter().running("127.0.0.1"), 0);
    QCOMPARE(wall.limiter().waiting("127.0.0.1"), 0);
    for (int i = 0; i < 16; ++i) {
      const QSize tile = wall.tiles().at(i)->size() * wall.devicePixelRatioF();
      QCOMPARE(feed(wall, i)->picture().size(), QSize(160, 120).scaled(tile, Qt::KeepAspectRatio));
      QCOMPARE(feed(wall, i)->stateText(), QStringLiteral("Live"));
    }
    // Closing the wall ends the streams: nothing more arrives.
    wall.hide();
    const int before = feed(wall, 0)->refreshes();
    QSignalSpy more(feed(wall, 0), &TileFeed::refreshed);
    QVERIFY(!more.wait(500));
    QCOMPARE(feed(wall, 0)->refreshes(), before);
  }

  // A minimised wall decodes key frames only (one a second here), and every
  // frame again once it is shown.
  void minimisedWallDecodesKeyFramesOnly() {
    auto peer = startPeer({"--size", "320x240"});
    QVERIFY(peer);
    WallWindow wall;
    wall.resize(480, 270);
    wall.setCams({{QStringLiteral("cam"), peer->url()}});
    wall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wall));
    const CamFeed& cam = feed(wall, 0)->camFeed();
    QTRY_VERIFY_WITH_TIMEOUT(cam.liveFps() > 20, 30000);
    QVERIFY(!feed(wall, 0)->hidden());
    wall.setWindowState(Qt::WindowMinimized);
    QVERIFY(feed(wall, 0)->hidden());
    QTRY_VERIFY_WITH_TIMEOUT(cam.liveFps() > 0 && cam.liveFps() < 3, 30000);
    QCOMPARE(feed(wall, 0)->phase(), tilestatus::Phase::Live);
    wall.setWindowState(Qt::WindowNoState);
    QVERIFY(!feed(wall, 0)->hidden());
    QTRY_VERIFY_WITH_TIMEOUT(cam.liveFps() > 20, 30000);
  }

  // A tile moved off every screen counts as hidden too.
  void tileOffScreenIsHidden() {
    WallWindow wall;
    wall.resize(480, 270);
    wall.setCams({{QStringLiteral("cam"), QStringLiteral("rtsp://127.0.0.1:1/live")}});
    wall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wall));
    QVERIFY(!feed(wall, 0)->hidden());
    wall.move(-100000, -100000);
    QTRY_VERIFY(feed(wall, 0)->hidden());
    wall.move(0, 0);
    QTRY_VERIFY(!feed(wall, 0)->hidden());
  }

  // The server drops every client each 1.5 s: the tile shows the drop with its
  // back-off, then plays again on its own.
  void droppedStreamComesBack() {
    auto peer = startPeer({"--size", "160x120", "--drop-every", "1500"});
    QVERIFY(peer);
    QStringList states;  // before the wall, which reports to the end
    WallWindow wall;
    wall.resize(320, 180);
    wall.setPeriod(1);
    wall.setCams({{QStringLiteral("cam"), peer->url()}});
    wall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wall));
    TileFeed* tile = feed(wall, 0);
    connect(tile, &TileFeed::changed, this, [&] {
      if (states.isEmpty() || states.last() != tile->stateText()) states.append(tile->stateText());
    });
    QTRY_VERIFY_WITH_TIMEOUT(tile->phase() == tilestatus::Phase::Failed, 30000);
    QVERIFY2(tile->stateText().contains(" - retrying in "), qPrintable(tile->stateText()));
    QVERIFY(tile->error());
    const int before = tile->refreshes();
    QTRY_VERIFY_WITH_TIMEOUT(tile->phase() == tilestatus::Phase::Live && tile->refreshes() > before,
                             30000);
    QVERIFY2(states.contains("Live") && states.contains("Connecting"),
             qPrintable(states.join('|')));
  }

  // A cam's stored stream settings: the wall plays the sub-stream over UDP
  // while the tile stays the cam's own.
  void streamSettingsAreFollowed_data() {
    QTest::addColumn<bool>("udp");
    QTest::addColumn<bool>("plays");
    QTest::newRow("udp") << true << true;
    // The server takes UDP only: interleaved gets no stream.
    QTest::newRow("tcp") << false << false;
  }
  void streamSettingsAreFollowed() {
    QFETCH(bool, udp);
    QFETCH(bool, plays);
    auto peer = startPeer({"--size", "160x120", "--udp-only"});
    QVERIFY(peer);
    // The cam's own field leads nowhere; only its sub-stream plays.
    const QString main = QStringLiteral("rtsp://127.0.0.1:%1/main").arg(closedPort());
    IniFile ini;
    StreamPrefs::write(ini, main, {peer->url(), udp});
    WallWindow wall;
    wall.resize(320, 180);
    wall.setStreamPrefs([&ini](const QString& url) { return StreamPrefs::read(ini, url); });
    wall.setCams({{QStringLiteral("cam"), main}});
    wall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wall));
    TileFeed* tile = feed(wall, 0);
    QCOMPARE(tile->url(), main);
    QCOMPARE(tile->played(), peer->url());
    QCOMPARE(wall.cams().first().url, main);
    if (plays) {
      QTRY_VERIFY_WITH_TIMEOUT(tile->refreshes() >= 25, 30000);
      QCOMPARE(tile->phase(), tilestatus::Phase::Live);
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(tile->phase() == tilestatus::Phase::Failed, 30000);
      QCOMPARE(tile->refreshes(), 0);
    }
  }
};

QTEST_MAIN(TestWallLive)
#include "tst_walllive.moc"
