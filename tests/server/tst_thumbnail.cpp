/*
 * Checks that thumbnails come out as JPEGs of limited width, that unreadable input gives an empty
 * result, and that different spellings of one cam address share an id. Pictures from the fixture
 * pass through thumbnail::make and are decoded again to compare size and colour.
 */
#include <QtTest>

#include "ServerFixture.h"
#include "server/Thumbnail.h"

// The small pictures the pages show: made from what the check fetched.
class TestThumbnail : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aJpegAtMost160Wide_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QSize>("size");
    QTest::newRow("large JPEG") << fixture::picture({1280, 720}, QColor(20, 120, 220), "JPEG")
                                << QSize(160, 90);
    QTest::newRow("PNG") << fixture::picture({640, 480}, QColor(20, 120, 220), "PNG")
                         << QSize(160, 120);
    // Only the width is limited: 200 x 1000 shrinks by 160/200 to 160 x 800, however tall that is.
    QTest::newRow("tall PNG") << fixture::picture({200, 1000}, QColor(20, 120, 220), "PNG")
                              << QSize(160, 800);
    QTest::newRow("small BMP kept")
        << fixture::picture({100, 50}, QColor(20, 120, 220), "BMP") << QSize(100, 50);
  }
  void aJpegAtMost160Wide() {
    QFETCH(QByteArray, picture);
    QFETCH(QSize, size);
    QVERIFY(!picture.isEmpty());
    const QByteArray small = thumbnail::make(picture);
    QVERIFY(small.startsWith("\xFF\xD8\xFF"));
    const QImage back = QImage::fromData(small, "JPEG");
    QCOMPARE(back.size(), size);
    // JPEG is lossy, so the centre's blue may be 205 to 235; red and blue swapped would give about
    // 20 and fail.
    QVERIFY(qAbs(back.pixelColor(back.width() / 2, back.height() / 2).blue() - 220) < 16);
  }

  void unreadablePicturesGiveNone() {
    QCOMPARE(thumbnail::make(QByteArray()), QByteArray());
    QCOMPARE(thumbnail::make("\xFF\xD8\xFF\xE0 not really"), QByteArray());
    // Sixty bytes hold the PNG signature and the whole header chunk, so the size can be read but
    // the pixels are cut off.
    QCOMPARE(thumbnail::make(fixture::picture({640, 480}, QColor(20, 120, 220), "PNG").left(60)),
             QByteArray());
  }

  void oneIdPerCamHowEverItIsSpelled() {
    const QString id = thumbnail::idOf("cam.example/a.jpg");
    QVERIFY(thumbnail::isId(id));
    for (const char* spelling : {"http://cam.example/a.jpg", "HTTP://CAM.example:80/a.jpg"})
      QCOMPARE(thumbnail::idOf(spelling), id);
    QVERIFY(thumbnail::idOf("cam.example/b.jpg") != id);
    for (const char* bad : {"", "0123456789abcdef0123456789abcde",
                            "0123456789ABCDEF0123456789abcdef", "../0123456789abcdef0123456789a"})
      QVERIFY2(!thumbnail::isId(QString::fromLatin1(bad)), bad);
  }
};

QTEST_GUILESS_MAIN(TestThumbnail)
#include "tst_thumbnail.moc"
