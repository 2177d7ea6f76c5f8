// RTSP servers that misbehave: each ends the stream in its own clear status,
// and the next stream plays.
#include "StreamWait.h"

using rtsp::Failure;
using namespace streamwait;

Q_DECLARE_METATYPE(rtsp::Failure)

class TestRtspBadInput : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each bad server ends in its own clear status, within its time-out, and the
  // same stream then plays a good server.
  void badServers_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("silent") << "silent" << QStringList() << Failure::TimedOut << "" << 1500;
    QTest::newRow("endless describe")
        << "endless-describe" << QStringList() << Failure::TimedOut << "" << 1500;
    QTest::newRow("garbage sdp") << "garbage-sdp" << QStringList() << Failure::NotAPicture << ""
                                 << 1500;
    QTest::newRow("login loop") << "login-loop" << QStringList() << Failure::LoginRefused << ""
                                << 1500;
    QTest::newRow("unknown codec")
        << "unknown" << QStringList() << Failure::NotAPicture << "X-GST" << 1500;
    // The server takes seconds to encode a picture this size.
    QTest::newRow("8000 x 8000") << "h264" << QStringList{"--size", "8000x8000", "--rate", "1"}
                                 << Failure::PictureTooLarge << "8000 x 8000" << 30000;
  }
  void badServers() {
    QFETCH(QString, kind);
    QFETCH(QStringList, options);
    QFETCH(Failure, failure);
    QFETCH(QString, detail);
    QFETCH(int, timeoutMs);
    auto bad = startPeer(kind, options);
    QVERIFY(bad);
    Stream stream;
    Source source = sourceFor(bad->url(QStringLiteral("viewer")), timeoutMs);
    source.password = QStringLiteral("secret");
    stream.open(source);
    const Ending ending = endOf(stream, 60000);
    QCOMPARE(stream.state(), State::Ended);
    QCOMPARE(ending.failure, failure);
    QCOMPARE(ending.detail, detail);
    QVERIFY(!ending.detail.contains(QLatin1String("secret")));

    auto good = startPeer(QStringLiteral("mjpeg"));
    QVERIFY(good);
    stream.open(sourceFor(good->url()));
    QVERIFY(!firstFrame(stream).isNull());
  }

  void refusedConnection() {
    quint16 port = 0;
    {
      auto peer = startPeer(QStringLiteral("silent"));
      QVERIFY(peer);
      port = peer->port();
    }
    Stream stream;
    stream.open(sourceFor(QStringLiteral("rtsp://127.0.0.1:%1/live").arg(port)));
    QCOMPARE(endOf(stream).failure, Failure::ConnectionRefused);
  }

  // A server that drops every client each second: the stream plays, ends with
  // "Stream ended", and plays again when opened again.
  void droppedConnection() {
    auto peer = startPeer(QStringLiteral("h264"), {"--drop-every", "1000"});
    QVERIFY(peer);
    Stream stream;
    for (int round = 0; round < 2; ++round) {
      stream.open(sourceFor(peer->url()));
      QVERIFY(!firstFrame(stream).isNull());
      QCOMPARE(endOf(stream).failure, Failure::StreamEnded);
    }
  }
};

QTEST_GUILESS_MAIN(TestRtspBadInput)
#include "tst_rtspbadinput.moc"
