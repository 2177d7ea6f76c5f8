/*
 * Checks that a decoder turns JPEG bytes into images no larger than a given fit and hands them
 * back through signals. Each test submits encoded single-colour pictures, and most then run the
 * event loop until a spy has recorded the results. The number passed to submit returns as the
 * third argument of decoded and the first of dropped, which ties each result to its frame.
 */
#include <QBuffer>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "feed/FrameDecoder.h"

namespace {

QByteArray jpegOf(const QSize& size, QRgb colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 75);
  return out;
}

}  // namespace

class TestFrameDecoder : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void scalesToFit_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("fit");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("1080p into a tile") << QSize(1920, 1080) << QSize(480, 270) << QSize(480, 270);
    // The tighter side decides: min(480/1920, 480/1080) is 0.25, so 1920x1080 becomes 480x270 and
    // the tile's height is not filled.
    QTest::newRow("wide tile keeps aspect")
        << QSize(1920, 1080) << QSize(480, 480) << QSize(480, 270);
    QTest::newRow("smaller than the tile stays")
        << QSize(320, 240) << QSize(480, 270) << QSize(320, 240);
    // A default QSize is invalid (-1 by -1), and here it means no limit.
    QTest::newRow("no fit is full size") << QSize(640, 480) << QSize() << QSize(640, 480);
  }
  void scalesToFit() {
    QFETCH(QSize, picture);
    QFETCH(QSize, fit);
    QFETCH(QSize, expected);
    FrameDecoder decoder;
    QSignalSpy spy(&decoder, &FrameDecoder::decoded);
    decoder.submit(jpegOf(picture, qRgb(200, 10, 10)), fit, 7);
    QTRY_COMPARE(spy.count(), 1);
    const QImage image = spy.at(0).at(0).value<QImage>();
    QCOMPARE(image.size(), expected);
    QCOMPARE(spy.at(0).at(2).toULongLong(), quint64(7));
    QVERIFY(!decoder.busy());
  }

  void notAPictureGivesNull() {
    FrameDecoder decoder;
    QSignalSpy spy(&decoder, &FrameDecoder::decoded);
    // The bytes open with JPEG's start marker but hold no picture; the failure must still arrive
    // as one decoded signal, with a null image.
    decoder.submit("\xff\xd8 not really a jpeg", QSize(), 1);
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(spy.at(0).at(0).value<QImage>().isNull());
  }

  // While one frame decodes, only the newest waiting frame survives.
  void dropsWaitingFramesInsteadOfQueueing() {
    FrameDecoder decoder;
    QSignalSpy decoded(&decoder, &FrameDecoder::decoded);
    QSignalSpy dropped(&decoder, &FrameDecoder::dropped);
    const QByteArray big = jpegOf(QSize(1920, 1080), qRgb(0, 0, 255));
    // Frame 1 starts decoding and 2 waits; 3 then replaces 2, and 4 replaces 3, so 2 and 3 are
    // dropped while 1 and 4 are decoded.
    decoder.submit(big, QSize(), 1);
    decoder.submit(big, QSize(), 2);
    decoder.submit(big, QSize(), 3);
    decoder.submit(big, QSize(), 4);
    // Compared without running the event loop, so the drops must be signalled by the time submit
    // returns.
    QCOMPARE(dropped.count(), 2);
    QCOMPARE(dropped.at(0).at(0).toULongLong(), quint64(2));
    QCOMPARE(dropped.at(1).at(0).toULongLong(), quint64(3));
    QTRY_COMPARE(decoded.count(), 2);
    QCOMPARE(decoded.at(0).at(2).toULongLong(), quint64(1));
    QCOMPARE(decoded.at(1).at(2).toULongLong(), quint64(4));
    QVERIFY(!decoder.busy());
  }

  // Decoders sharing a pool each get their own frames back, and one going away
  // mid-decode leaves the others' work alone.
  void sharedPoolKeepsDecodersApart() {
    QThreadPool pool;
    // With a single thread the jobs run in turn, so the large frame submitted first holds up the
    // red and blue ones.
    pool.setMaxThreadCount(1);
    FrameDecoder red(&pool);
    FrameDecoder blue(&pool);
    auto* leaving = new FrameDecoder(&pool);
    QSignalSpy redSpy(&red, &FrameDecoder::decoded);
    QSignalSpy blueSpy(&blue, &FrameDecoder::decoded);
    leaving->submit(jpegOf(QSize(1920, 1080), qRgb(0, 255, 0)));
    red.submit(jpegOf(QSize(64, 48), qRgb(255, 0, 0)), QSize(), 1);
    blue.submit(jpegOf(QSize(64, 48), qRgb(0, 0, 255)), QSize(), 2);
    delete leaving;
    QTRY_COMPARE(redSpy.count(), 1);
    QTRY_COMPARE(blueSpy.count(), 1);
    const QImage r = redSpy.at(0).at(0).value<QImage>();
    const QImage b = blueSpy.at(0).at(0).value<QImage>();
    // JPEG is lossy, so the channels are held to thresholds, not exact values.
    QVERIFY(qRed(r.pixel(10, 10)) > 200 && qBlue(r.pixel(10, 10)) < 50);
    QVERIFY(qBlue(b.pixel(10, 10)) > 200 && qRed(b.pixel(10, 10)) < 50);
    QCOMPARE(redSpy.at(0).at(2).toULongLong(), quint64(1));
    QCOMPARE(blueSpy.at(0).at(2).toULongLong(), quint64(2));
  }

  // Going away mid-decode neither crashes nor delivers to a dead object.
  void destroyedWhileDecoding() {
    auto* decoder = new FrameDecoder;
    decoder->submit(jpegOf(QSize(1920, 1080), qRgb(1, 2, 3)));
    // Waits behind the large frame, so the delete meets both running and waiting work.
    decoder->submit(jpegOf(QSize(64, 64), qRgb(1, 2, 3)));
    delete decoder;
    // Runs events already queued on this thread, where a late delivery could show up.
    QCoreApplication::processEvents();
  }
};

QTEST_GUILESS_MAIN(TestFrameDecoder)
#include "tst_framedecoder.moc"
