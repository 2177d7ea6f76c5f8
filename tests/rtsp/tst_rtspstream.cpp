// RTSP streams against real servers: GStreamer's rtsp-server for the good
// streams and small servers that misbehave on purpose for the bad ones.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "StreamWait.h"
#include "support/RecordedRtp.h"

using rtsp::Ending;
using rtsp::Failure;
using rtsp::Source;
using rtsp::State;
using rtsp::Stream;

Q_DECLARE_METATYPE(rtsp::Failure)

using namespace streamwait;

class TestRtspStream : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void statusTexts_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("status");
    QTest::newRow("login") << Failure::LoginRefused << "  Error: Login refused.";
    QTest::newRow("timeout") << Failure::TimedOut << "  Error: Timed out.";
    QTest::newRow("ended") << Failure::StreamEnded << "  Error: Stream ended.";
    QTest::newRow("codec") << Failure::NotAPicture << "  Error: Not a picture.";
    QTest::newRow("huge") << Failure::PictureTooLarge << "  Error: Picture too large.";
    QTest::newRow("refused") << Failure::ConnectionRefused << "  Error: Connection refused.";
    QTest::newRow("none") << Failure::None << "";
  }
  void statusTexts() {
    QFETCH(Failure, failure);
    QFETCH(QString, status);
    QCOMPARE(rtsp::statusText(failure), status);
  }

  void demuxerUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("user") << "rtsp://cam@10.0.0.5:554/live"
                          << "secret" << QByteArray("rtsp://cam:secret@10.0.0.5:554/live");
    QTest::newRow("encoded") << "rtsps://cam@host/a"
                             << "p@ss:w/rd%" << QByteArray("rtsps://cam:p%40ss%3Aw%2Frd%25@host/a");
    QTest::newRow("no user") << "rtsp://host/a@b"
                             << "secret" << QByteArray("rtsp://host/a@b");
    QTest::newRow("own password") << "rtsp://cam:x@host/"
                                  << "secret" << QByteArray("rtsp://cam:x@host/");
    QTest::newRow("no password") << "rtsp://cam@host/"
                                 << "" << QByteArray("rtsp://cam@host/");
  }
  void demuxerUrl() {
    QFETCH(QString, url);
    QFETCH(QString, password);
    QFETCH(QByteArray, expected);
    QCOMPARE(rtsp::demuxerUrl(url, password), expected);
  }

  void rtspUrls() {
    QVERIFY(rtsp::isRtspUrl(QStringLiteral("rtsp://cam/live")));
    QVERIFY(rtsp::isRtspUrl(QStringLiteral("RTSPS://cam/live")));
    QVERIFY(!rtsp::isRtspUrl(QStringLiteral("cam/rtsp://")));
    QVERIFY(!rtsp::isRtspUrl(QStringLiteral("http://cam/live")));
  }

  void decoderThreads_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("threads");
    QTest::newRow("vga") << QSize(640, 480) << 1;
    QTest::newRow("720p") << QSize(1280, 720) << 1;
    QTest::newRow("1080p") << QSize(1920, 1080) << 1;
    QTest::newRow("1440p") << QSize(2560, 1440) << 2;
    QTest::newRow("4k") << QSize(3840, 2160) << 4;
    QTest::newRow("8k") << QSize(7680, 4320) << 4;
    QTest::newRow("unknown") << QSize(0, 0) << 1;
  }
  void decoderThreads() {
    QFETCH(QSize, size);
    QFETCH(int, threads);
    QCOMPARE(rtsp::Session::threadsFor(size), qMin(threads, qMax(1, QThread::idealThreadCount())));
  }

  // Recorded SDP and RTP from memory, as the fuzz target feeds them: the
  // pictures decode, in order of the states, and the end of the input ends it.
  void fromMemory_data() {
    QTest::addColumn<QByteArray>("sdp");
    QTest::addColumn<QList<QByteArray>>("packets");
    QTest::newRow("h264") << QByteArray(recordedrtp::kH264Sdp)
                          << recordedrtp::packets(recordedrtp::kH264Packets);
    QTest::newRow("jpeg") << QByteArray(recordedrtp::kJpegSdp)
                          << recordedrtp::packets(recordedrtp::kJpegPackets);
  }
  void fromMemory() {
    QFETCH(QByteArray, sdp);
    QFETCH(QList<QByteArray>, packets);
    struct Seen : rtsp::Sink {
      void stateChanged(State state) override { states.append(state); }
      void frame(QImage image, QByteArray sample, QSize fullSize) override {
        QVERIFY(sample.isEmpty());
        QCOMPARE(fullSize, image.size());
        frames.append(image);
      }
      QList<State> states;
      QList<QImage> frames;
    } seen;
    Source source;
    source.timeoutMs = 5000;
    rtsp::Session session(source, &seen);
    const Ending ending = session.runFromMemory(sdp, packets);
    QCOMPARE(ending.failure, Failure::StreamEnded);
    QCOMPARE(seen.states, (QList<State>{State::Connecting, State::Playing, State::Ended}));
    QVERIFY(!seen.frames.isEmpty());
    QCOMPARE(seen.frames.first().size(), QSize(32, 24));
    QVERIFY(near(seen.frames.first().pixel(1, 10), 255, 255, 255));
  }

  // Each codec, each transport: the picture comes in the asked format with the
  // test pattern's colours where they belong (white, yellow, cyan bars).
  void plays_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("udp");
    QTest::addColumn<int>("format");
    QTest::newRow("h264 tcp") << "h264" << false << int(QImage::Format_RGB32);
    QTest::newRow("h264 udp") << "h264" << true << int(QImage::Format_RGB32);
    QTest::newRow("h265 tcp") << "h265" << false << int(QImage::Format_RGB888);
    QTest::newRow("mjpeg tcp") << "mjpeg" << false << int(QImage::Format_RGB32);
    QTest::newRow("mjpeg udp") << "mjpeg" << true << int(QImage::Format_RGBX8888);
  }
  void plays() {
    QFETCH(QString, codec);
    QFETCH(bool, udp);
    QFETCH(int, format);
    auto peer = startPeer(codec);
    QVERIFY(peer);
    Stream stream;
    Source source = sourceFor(peer->url());
    source.udp = udp;
    source.format = QImage::Format(format);
    stream.open(source);
    const QImage image = firstFrame(stream);
    QVERIFY2(!image.isNull(), qPrintable(rtsp::statusText(stream.ending().failure)));
    QCOMPARE(stream.state(), State::Playing);
    QCOMPARE(image.size(), QSize(320, 240));
    QCOMPARE(int(image.format()), format);
    QVERIFY(near(image.pixel(20, 100), 255, 255, 255));
    QVERIFY(near(image.pixel(68, 100), 255, 255, 0));
    QVERIFY(near(image.pixel(115, 100), 0, 255, 255));
    stream.close();
    QCOMPARE(stream.state(), State::Idle);
  }

  // Scaled by the decoder's side straight to the fit, aspect kept, never
  // enlarged; an odd width keeps its lines apart (a shear would move the
  // bars); a new fit applies to the running stream.
  void fitsTheView() {
    auto peer = startPeer(QStringLiteral("h264"));
    QVERIFY(peer);
    Stream stream;
    Source source = sourceFor(peer->url());
    source.fit = QSize(157, 157);
    stream.open(source);
    const QImage image = firstFrame(stream);
    QCOMPARE(image.size(), QSize(157, 117));
    QVERIFY(near(image.pixel(10, 20), 255, 255, 255));
    QVERIFY(near(image.pixel(56, 40), 0, 255, 255));
    stream.setFit(QSize(1000, 1000));
    QSignalSpy frames(&stream, &Stream::frame);
    QTRY_VERIFY_WITH_TIMEOUT(
        !frames.isEmpty() && frames.last().first().value<QImage>().size() == QSize(320, 240),
        10000);
  }

  // One full-size JPEG per period for the history, whatever size the view
  // asks for, carried by one of the pictures shown: each picture comes once.
  // And the rate of the pictures shown for the status line.
  void samplesAndRate() {
    auto peer = startPeer(QStringLiteral("mjpeg"));
    QVERIFY(peer);
    Stream stream;
    Source source = sourceFor(peer->url());
    source.fit = QSize(160, 160);
    source.samplePeriodMs = 1000;
    QList<qint64> keys;
    QList<qsizetype> framesAtSample;
    QList<QByteArray> jpegs;
    connect(&stream, &Stream::frame, this,
            [&](const QImage& image, const QByteArray& sample, QSize fullSize) {
              QCOMPARE(image.size(), QSize(160, 120));
              QCOMPARE(fullSize, QSize(320, 240));
              keys.append(image.cacheKey());
              if (sample.isEmpty()) return;
              jpegs.append(sample);
              framesAtSample.append(keys.size());
            });
    stream.open(source);
    QTRY_VERIFY_WITH_TIMEOUT(jpegs.size() >= 3, 20000);
    const QImage decoded = QImage::fromData(jpegs.last(), "JPEG");
    QCOMPARE(decoded.size(), QSize(320, 240));
    QVERIFY(near(decoded.pixel(115, 100), 0, 255, 255));
    // The first picture is a sample; then about 25 pictures between two, not one.
    QCOMPARE(framesAtSample[0], 1);
    QVERIFY2(framesAtSample[2] - framesAtSample[1] >= 10,
             qPrintable(QString::number(framesAtSample[2] - framesAtSample[1])));
    for (qsizetype i = 1; i < keys.size(); ++i) QVERIFY(keys[i] != keys[i - 1]);
    QCOMPARE(stream.framesShown(), qint64(keys.size()));
    QVERIFY2(stream.fps() > 10 && stream.fps() < 40, qPrintable(QString::number(stream.fps())));
  }

  void logins_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("plays");
    QTest::newRow("right") << "viewer"
                           << "p@ss:w/rd" << true;
    QTest::newRow("wrong") << "viewer"
                           << "guess" << false;
    QTest::newRow("none") << ""
                          << "" << false;
    QTest::newRow("no password") << "viewer"
                                 << "" << false;
  }
  void logins() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, plays);
    auto peer = startPeer(QStringLiteral("h264"), {"--user", "viewer", "--password", "p@ss:w/rd"});
    QVERIFY(peer);
    Stream stream;
    Source source = sourceFor(peer->url(user));
    source.password = password;
    stream.open(source);
    const QImage image = firstFrame(stream);
    QCOMPARE(!image.isNull(), plays);
    if (!plays) QCOMPARE(stream.ending().failure, Failure::LoginRefused);
  }

  // A user-interface thread that is busy for a while gets the newest picture
  // only, not the ones that came meanwhile.
  void newestOnly() {
    auto peer = startPeer(QStringLiteral("mjpeg"));
    QVERIFY(peer);
    Stream stream;
    stream.open(sourceFor(peer->url()));
    QVERIFY(!firstFrame(stream).isNull());
    QSignalSpy frames(&stream, &Stream::frame);
    const qint64 decodedBefore = stream.framesDecoded();
    QElapsedTimer busy;
    busy.start();
    while (stream.framesDecoded() < decodedBefore + 10 && busy.elapsed() < 20000)
      QThread::yieldCurrentThread();  // the user-interface thread, stuck in other work
    QVERIFY(stream.framesDecoded() >= decodedBefore + 10);
    QCoreApplication::processEvents();
    QCOMPARE(frames.size(), 1);
    QVERIFY(stream.framesDropped() >= 8);
  }

  // A view that keeps every picture it was given (two are all the stream
  // reuses) still gets new ones, each in memory of its own.
  void picturesKeptByTheView() {
    auto peer = startPeer(QStringLiteral("mjpeg"));
    QVERIFY(peer);
    Stream stream;
    QList<QImage> kept;
    connect(&stream, &Stream::frame, this, [&](const QImage& image) { kept.append(image); });
    stream.open(sourceFor(peer->url()));
    QTRY_VERIFY_WITH_TIMEOUT(kept.size() >= 10, 20000);
    QSet<const uchar*> memory;
    for (const QImage& image : kept) {
      QCOMPARE(image.size(), QSize(320, 240));
      QVERIFY(near(image.pixel(20, 100), 255, 255, 255));
      memory.insert(image.constBits());
    }
    QCOMPARE(memory.size(), kept.size());
  }

  // Key frames only: a source with a key frame a second decodes a picture a
  // second, not 25.
  void keyFramesOnly() {
    for (const bool keyOnly : {true, false}) {
      auto peer = startPeer(QStringLiteral("h264"), {"--frames", "75"});
      QVERIFY(peer);
      Stream stream;
      Source source = sourceFor(peer->url(), 2000);
      source.keyFramesOnly = keyOnly;
      QSignalSpy frames(&stream, &Stream::frame);
      stream.open(source);
      endOf(stream);
      if (keyOnly) {
        QVERIFY2(!frames.isEmpty() && frames.size() <= 4,
                 qPrintable(QString::number(frames.size())));
      } else {
        QVERIFY2(frames.size() >= 30, qPrintable(QString::number(frames.size())));
      }
    }
  }

  // Closing never waits for the server, and nothing of the closed stream
  // arrives afterwards.
  void closeWhileConnecting() {
    auto peer = startPeer(QStringLiteral("silent"));
    QVERIFY(peer);
    Stream stream;
    QSignalSpy ended(&stream, &Stream::ended);
    stream.open(sourceFor(peer->url()));
    QTRY_COMPARE(stream.state(), State::Connecting);
    stream.close();
    QCOMPARE(stream.state(), State::Idle);
    auto good = startPeer(QStringLiteral("mjpeg"));
    QVERIFY(good);
    stream.open(sourceFor(good->url()));
    QVERIFY(!firstFrame(stream).isNull());
    QVERIFY(ended.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestRtspStream)
#include "tst_rtspstream.moc"
