/*
 * Checks that PictureBuffers hands out images whose memory returns to it when the last QImage
 * sharing it goes, and is then kept for a later picture. The tests steer this by object lifetime:
 * inner scopes, temporaries and assigning QImage() give buffers back, and idleBytes() and
 * usedBytes() show where the memory went. Further tests cover which kept buffer fits a request,
 * how much is kept at most, what releaseIdle() leaves, and use from several threads.
 */
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "feed/PictureBuffers.h"

// RGB32 at 1000 x 500: 2,000,000 bytes, well above what the ordinary allocator keeps.
class TestPictureBuffers : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void aGoneImagesBufferServesTheNext() {
    PictureBuffers buffers;
    // Outlives the image on purpose: only the address is compared later, the memory is never read
    // through it.
    const uchar* first = nullptr;
    {
      QImage image = buffers.image(QSize(1000, 500), QImage::Format_RGB32);
      QCOMPARE(image.size(), QSize(1000, 500));
      QCOMPARE(image.format(), QImage::Format_RGB32);
      QCOMPARE(image.bytesPerLine(), 4000);
      image.fill(Qt::red);
      // constBits() does not detach, so this is the address of the pooled buffer itself.
      first = image.constBits();
      QCOMPARE(buffers.idleBytes(), std::size_t(0));
    }
    QCOMPARE(buffers.idleBytes(), std::size_t(2'000'000));
    const QImage again = buffers.image(QSize(1000, 500), QImage::Format_RGB32);
    QCOMPARE(again.constBits(), first);
    QCOMPARE(buffers.idleBytes(), std::size_t(0));
  }

  // A kept buffer may be larger than needed, but not by too much: 1000 x 400 uses 80% of it and is
  // served, 1000 x 250 would use half and is not. One row more, 2,004,000 bytes, does not fit.
  void whichKeptBufferFits_data() {
    QTest::addColumn<QSize>("next");
    QTest::addColumn<bool>("reused");
    QTest::newRow("same size") << QSize(1000, 500) << true;
    QTest::newRow("a little smaller") << QSize(1000, 400) << true;
    QTest::newRow("half the size") << QSize(1000, 250) << false;
    QTest::newRow("larger") << QSize(1000, 501) << false;
  }
  void whichKeptBufferFits() {
    QFETCH(QSize, next);
    QFETCH(bool, reused);
    PictureBuffers buffers;
    // The temporary image dies at the end of this statement, so its buffer is already idle when
    // the next one is asked for.
    const uchar* kept = buffers.image(QSize(1000, 500), QImage::Format_RGB32).constBits();
    const QImage image = buffers.image(next, QImage::Format_RGB32);
    QCOMPARE(image.size(), next);
    QCOMPARE(image.constBits() == kept, reused);
    // A buffer that was not reused stays idle beside the new one in use.
    QCOMPARE(buffers.idleBytes(), reused ? std::size_t(0) : std::size_t(2'000'000));
  }

  void imagesInUseNeverShareABuffer() {
    PictureBuffers buffers;
    QImage a = buffers.image(QSize(1000, 500), QImage::Format_RGB32);
    QImage b = buffers.image(QSize(1000, 500), QImage::Format_RGB32);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    // Both are filled before either is checked, and at opposite ends, so an overlap would show a's
    // last pixel in blue.
    QCOMPARE(a.pixel(999, 499), QColor(Qt::red).rgb());
    QCOMPARE(b.pixel(0, 0), QColor(Qt::blue).rgb());
  }

  void aCopyIsWrittenApartAndHoldsTheBuffer() {
    PictureBuffers buffers;
    QImage original = buffers.image(QSize(1000, 500), QImage::Format_RGB32);
    original.fill(Qt::green);
    QImage copy = original;
    // Writing detaches the copy into memory of its own, while original stays on the pooled buffer.
    // That is why clearing original alone makes the buffer idle.
    copy.setPixel(0, 0, qRgb(1, 2, 3));
    QCOMPARE(original.pixel(0, 0), QColor(Qt::green).rgb());
    original = QImage();
    QCOMPARE(buffers.idleBytes(), std::size_t(2'000'000));
    QCOMPARE(copy.pixel(1, 0), QColor(Qt::green).rgb());
    QImage shared = buffers.image(QSize(1000, 500), QImage::Format_RGB32);
    QImage alias = shared;
    shared = QImage();
    // alias still shares the pixels without having written to them, so the buffer is in use until
    // alias goes too.
    QCOMPARE(buffers.idleBytes(), std::size_t(0));
    alias = QImage();
    QCOMPARE(buffers.idleBytes(), std::size_t(2'000'000));
  }

  void releaseIdleKeepsPicturesInUse() {
    PictureBuffers buffers;
    QImage inUse = buffers.image(QSize(1000, 500), QImage::Format_RGB32);
    inUse.fill(Qt::yellow);
    { const QImage gone = buffers.image(QSize(1000, 500), QImage::Format_RGB32); }
    // With one picture in use, a quarter of its bytes is 500,000, too little for a spare of
    // 2,000,000.
    buffers.releaseIdle();
    QCOMPARE(buffers.idleBytes(), std::size_t(0));
    QCOMPARE(inUse.pixel(500, 250), QColor(Qt::yellow).rgb());
    inUse = QImage();
    // A release affects only what is idle at that moment; a buffer coming back later is kept
    // again.
    QCOMPARE(buffers.idleBytes(), std::size_t(2'000'000));
  }

  // Spares outlast a release up to a quarter of the bytes pictures in use
  // hold: eight pictures in use keep two spares of their size, four keep one,
  // one keeps none.
  void releaseIdleKeepsAQuarterOfWhatIsInUse_data() {
    QTest::addColumn<int>("inUse");
    QTest::addColumn<int>("spares");
    QTest::addColumn<int>("kept");
    QTest::newRow("one in use") << 1 << 1 << 0;
    QTest::newRow("four in use") << 4 << 2 << 1;
    QTest::newRow("eight in use") << 8 << 2 << 2;
    QTest::newRow("eight in use, four spares") << 8 << 4 << 2;
    // 12 * 2,000,000 / 4 = 6,000,000 bytes, room for three of the four spares. No row has more
    // than four, the most that are kept idle at all.
    QTest::newRow("twelve in use") << 12 << 4 << 3;
  }
  void releaseIdleKeepsAQuarterOfWhatIsInUse() {
    QFETCH(int, inUse);
    QFETCH(int, spares);
    QFETCH(int, kept);
    PictureBuffers buffers;
    std::vector<QImage> shown;
    shown.reserve(std::size_t(inUse) + std::size_t(spares) + 1);
    for (int i = 0; i < inUse + spares; ++i)
      shown.push_back(buffers.image(QSize(1000, 500), QImage::Format_RGB32));
    // Destroys the images past the first inUse, which turns their buffers into the spares.
    shown.resize(std::size_t(inUse));
    QCOMPARE(buffers.usedBytes(), std::size_t(inUse) * 2'000'000);
    QCOMPARE(buffers.idleBytes(), std::size_t(spares) * 2'000'000);
    buffers.releaseIdle();
    QCOMPARE(buffers.idleBytes(), std::size_t(kept) * 2'000'000);
    // A kept spare serves the next picture.
    if (kept > 0) {
      shown.push_back(buffers.image(QSize(1000, 500), QImage::Format_RGB32));
      QCOMPARE(buffers.idleBytes(), std::size_t(kept - 1) * 2'000'000);
    }
    shown.clear();
    QCOMPARE(buffers.usedBytes(), std::size_t(0));
    // Nothing is in use any more, and a quarter of nothing keeps no spare.
    buffers.releaseIdle();
    QCOMPARE(buffers.idleBytes(), std::size_t(0));
  }

  void atMostFourAreKeptAndSmallOnesNone() {
    PictureBuffers buffers;
    {
      std::vector<QImage> images;
      images.reserve(7);
      for (int i = 0; i < 6; ++i)
        images.push_back(buffers.image(QSize(1000, 500), QImage::Format_RGB32));
      images.push_back(buffers.image(QSize(200, 200), QImage::Format_RGB32));
    }
    // Exactly four of the six large buffers remain; the 200 x 200 picture (160,000 bytes) adds
    // nothing to the sum.
    QCOMPARE(buffers.idleBytes(), std::size_t(4 * 2'000'000));
  }

  void atMost32MiBAreKept() {
    PictureBuffers buffers;
    // 4000 x 3000 RGB32: 48,000,000 bytes, more than is ever kept.
    { const QImage full = buffers.image(QSize(4000, 3000), QImage::Format_RGB32); }
    QCOMPARE(buffers.idleBytes(), std::size_t(0));
    // 2048 x 1024 RGB32 is 8 MiB, 2048 x 1152 is 9 MiB: the four make 33 MiB.
    {
      std::vector<QImage> images;
      images.reserve(4);
      for (int i = 0; i < 3; ++i)
        images.push_back(buffers.image(QSize(2048, 1024), QImage::Format_RGB32));
      images.push_back(buffers.image(QSize(2048, 1152), QImage::Format_RGB32));
    }
    // One 8 MiB buffer gives way, leaving 33 - 8 = 25 MiB; without the 9 MiB one it would be 24.
    QCOMPARE(buffers.idleBytes(), std::size_t((8 + 8 + 9) * 1024 * 1024));
  }

  void imagesGoOnAnyThread() {
    PictureBuffers buffers;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&buffers, &wrong, t] {
        for (int i = 0; i < 200; ++i) {
          // Widths differ by thread, 800 to 803, so threads can be served buffers that another
          // thread gave back.
          QImage image = buffers.image(QSize(800 + t, 400), QImage::Format_RGB32);
          image.fill(qRgb(t, i % 256, 0));
          // The colour names thread and round, so a buffer handed to two threads at once can show
          // up as a foreign pixel. (799, 399) lies inside even the narrowest image.
          if (image.pixel(799, 399) != qRgb(t, i % 256, 0)) ++wrong;
        }
      });
    }
    // Joined before wrong is read and before buffers, which the threads hold by reference, goes
    // out of scope.
    for (std::thread& thread : threads) thread.join();
    QCOMPARE(wrong.load(), 0);
    // At most four buffers are kept, none larger than the widest image, 803 * 4 * 400 = 1,284,800
    // bytes.
    QVERIFY(buffers.idleBytes() <= std::size_t(4 * 803 * 4 * 400));
  }

  void emptyOrInvalidGivesNull() {
    PictureBuffers buffers;
    QVERIFY(buffers.image(QSize(0, 10), QImage::Format_RGB32).isNull());
    QVERIFY(buffers.image(QSize(1000, 500), QImage::Format_Invalid).isNull());
  }
};

QTEST_GUILESS_MAIN(TestPictureBuffers)
#include "tst_picturebuffers.moc"
