// The buffers a stream's pictures are converted into: a few, used again, a
// new size dropping the old ones, and pictures outliving their pool.
#include <QImage>
#include <QtTest>

#include "rtsp/FramePool.h"

using rtsp::FramePool;

class TestFramePool : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Two buffers at most; one given back is lent again, the same memory.
  void lendsItsBuffersAgain() {
    const auto pool = FramePool::create(2);
    QImage a = pool->lend(QSize(100, 50), QImage::Format_RGB32, 4);
    QImage b = pool->lend(QSize(100, 50), QImage::Format_RGB32, 4);
    QVERIFY(!a.isNull() && !b.isNull());
    QVERIFY(pool->lend(QSize(100, 50), QImage::Format_RGB32, 4).isNull());
    QCOMPARE(pool->owned(), 2);
    const uchar* memory = a.constBits();
    a = QImage();
    QCOMPARE(pool->idle(), 1);
    const QImage again = pool->lend(QSize(100, 50), QImage::Format_RGB32, 4);
    QCOMPARE(again.constBits(), memory);
    QCOMPARE(pool->idle(), 0);
    // A copy shares the buffer: it comes back once both are gone.
    QImage copy = b;
    b = QImage();
    QCOMPARE(pool->idle(), 0);
    copy = QImage();
    QCOMPARE(pool->idle(), 1);
  }

  // Lines start on 64 bytes with room after the last for swscale's blocks,
  // and the picture is writable in place, without a copy.
  void layout_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("bytesPerPixel");
    QTest::addColumn<int>("stride");
    QTest::newRow("1080p rgb32") << QSize(1920, 1080) << int(QImage::Format_RGB32) << 4 << 7680;
    QTest::newRow("odd rgb888") << QSize(157, 117) << int(QImage::Format_RGB888) << 3 << 512;
    QTest::newRow("one pixel grey") << QSize(1, 1) << int(QImage::Format_Grayscale8) << 1 << 64;
  }
  void layout() {
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(int, bytesPerPixel);
    QFETCH(int, stride);
    const auto pool = FramePool::create(2);
    QImage image = pool->lend(size, QImage::Format(format), bytesPerPixel);
    QCOMPARE(image.size(), size);
    QCOMPARE(int(image.format()), format);
    QCOMPARE(image.bytesPerLine(), qsizetype(stride));
    QCOMPARE(quintptr(image.constBits()) % 64, quintptr(0));
    const uchar* memory = image.constBits();
    // The spare line is the buffer's: writing it is no overrun (ASan says so).
    memset(image.bits() + qsizetype(stride) * size.height(), 0xab, size_t(stride));
    QCOMPARE(image.constBits(), memory);
    QVERIFY(pool->lends(image, size, QImage::Format(format), bytesPerPixel));
    QVERIFY(!pool->lends(image, size + QSize(1, 0), QImage::Format(format), bytesPerPixel));
  }

  // A new size lets the old buffers go, lent ones when they come back; a
  // picture of its own never joins the pool.
  void newSizeAndOwnBuffers() {
    const auto pool = FramePool::create(2);
    QImage old = pool->lend(QSize(64, 64), QImage::Format_RGB32, 4);
    QImage idle = pool->lend(QSize(64, 64), QImage::Format_RGB32, 4);
    idle = QImage();
    QCOMPARE(pool->idle(), 1);
    QImage now = pool->lend(QSize(32, 32), QImage::Format_RGB32, 4);
    QVERIFY(!now.isNull());
    QCOMPARE(pool->idle(), 0);
    QCOMPARE(pool->owned(), 1);
    old = QImage();
    QCOMPARE(pool->idle(), 0);
    QImage own = pool->make(QSize(32, 32), QImage::Format_RGB32, 4);
    QVERIFY(!own.isNull());
    QCOMPARE(pool->owned(), 1);
    own = QImage();
    QCOMPARE(pool->idle(), 0);
    QVERIFY(pool->lend(QSize(0, 10), QImage::Format_RGB32, 4).isNull());
  }

  // The view may keep a picture after its stream, and its pool, are gone.
  void outlivesThePool() {
    QImage kept;
    {
      const auto pool = FramePool::create(2);
      kept = pool->lend(QSize(8, 8), QImage::Format_RGB32, 4);
      kept.fill(Qt::red);
    }
    QCOMPARE(kept.pixel(7, 7), qRgb(255, 0, 0));
    kept = QImage();
  }
};

QTEST_GUILESS_MAIN(TestFramePool)
#include "tst_framepool.moc"
