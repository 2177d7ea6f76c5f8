/*
 * Tests the thumbnail strip as a widget: pictures go in through AddImage or ShowImages, and the
 * checks read back the scaled copies, the scroll bar and the click signal. Thumbnails are numbered
 * from 1 in the strip but from 0 in its grid, so number n is grid index n - 1.
 */
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include "display/ThumbSheet.h"
#include "display/ThumbView.h"

namespace {

QImage solid(QColor colour, QSize size = QSize(320, 240)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Samples the middle of the 80 by 60 thumbnail, so `num` must be one the strip holds.
QColor colourOf(const ThumbView& strip, int num) { return strip.Picture(num).pixelColor(40, 30); }

}  // namespace

class TestThumbView : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void thumbnailsAreScaledAndNumbered() {
    ThumbView strip;
    strip.resize(460, 300);
    QVERIFY(strip.Picture(1).isNull());
    strip.AddImage(solid(Qt::red));
    // Smaller than a thumbnail, so this one has to be enlarged.
    strip.AddImage(solid(Qt::green, QSize(40, 30)));
    QCOMPARE(strip.Count(), 2);
    QCOMPARE(strip.Picture(1).size(), QSize(80, 60));
    QCOMPARE(strip.Picture(2).size(), QSize(80, 60));
    QCOMPARE(colourOf(strip, 2), QColor(Qt::green));
    QVERIFY(strip.Picture(3).isNull());
    QVERIFY(strip.Picture(0).isNull());
  }

  void removingMovesLaterPicturesForward() {
    ThumbView strip;
    strip.resize(460, 300);
    for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
      strip.AddImage(solid(c));
    // Green and blue each move down one number, so the next picture becomes number 3 again.
    strip.RemImage(1);
    QCOMPARE(strip.Count(), 2);
    QCOMPARE(colourOf(strip, 1), QColor(Qt::green));
    QCOMPARE(colourOf(strip, 2), QColor(Qt::blue));
    strip.AddImage(solid(Qt::yellow));
    // Index 2 is thumbnail 3, two steps of 90 from the left.
    QCOMPARE(strip.grid().picturePos(2), QPoint(180, 8));
    QCOMPARE(colourOf(strip, 3), QColor(Qt::yellow));
    strip.RemImage(9);  // out of range: nothing happens
    QCOMPARE(strip.Count(), 3);
  }

  void showImagesReplacesTheStrip() {
    ThumbView strip;
    strip.resize(460, 300);
    strip.AddImage(solid(Qt::red));
    strip.AddImage(solid(Qt::red));
    strip.ShowImages({solid(Qt::blue), solid(Qt::green), solid(Qt::yellow)});
    // Three, not five: the two red ones are gone.
    QCOMPARE(strip.Count(), 3);
    QCOMPARE(colourOf(strip, 1), QColor(Qt::blue));
    QCOMPARE(colourOf(strip, 3), QColor(Qt::yellow));
    strip.ShowImages({});
    QCOMPARE(strip.Count(), 0);
  }

  void scrollBarFollowsTheRows() {
    ThumbView strip;
    strip.resize(460, 200);
    strip.show();
    QList<QImage> eleven;
    for (int i = 0; i < 11; ++i) eleven << solid(Qt::red, QSize(80, 60));
    QVERIFY(!strip.vs->isVisible());
    strip.ShowImages(eleven);
    QVERIFY(strip.vs->isVisible());
    // Three rows make the sheet 248 high, 48 more than the view shows.
    QCOMPARE(strip.vs->maximum(), 48);
    QCOMPARE(strip.vs->geometry(), QRect(443, 0, 17, 200));
    strip.vs->setValue(30);
    // The sheet moves up by the bar's value; its left margin of 8 stays.
    QCOMPARE(strip.picBack->pos(), QPoint(8, -30));
    strip.resize(1200, 200);
    QCOMPARE(strip.vs->maximum(), 0);
    QVERIFY(!strip.vs->isVisible());
    // With one row nothing is left to scroll, so the old offset of 30 must go too.
    QCOMPARE(strip.picBack->pos(), QPoint(8, 0));
    strip.resize(460, 200);
    strip.vs->setValue(48);
    strip.Clear();
    QCOMPARE(strip.vs->maximum(), 0);
    QCOMPARE(strip.picBack->pos(), QPoint(8, 0));
  }

  void clickReportsTheThumbnailNumber() {
    ThumbView strip;
    strip.resize(460, 300);
    strip.show();
    QSignalSpy clicks(&strip, &ThumbView::ImageClick);
    for (int i = 0; i < 3; ++i) strip.AddImage(solid(Qt::red));
    // Thumbnail 3 lies at (180, 8) on the sheet.
    QTest::mouseClick(strip.picBack, Qt::LeftButton, {}, QPoint(200, 30));
    QCOMPARE(clicks.count(), 1);
    // takeFirst also empties the spy, so the count of 0 below speaks for the next three clicks
    // alone.
    QCOMPARE(clicks.takeFirst().at(0).toInt(), 3);
    QTest::mouseClick(strip.picBack, Qt::LeftButton, {}, QPoint(10, 75));  // caption
    // This spot is on thumbnail 1, so only the button keeps it from counting.
    QTest::mouseClick(strip.picBack, Qt::RightButton, {}, QPoint(10, 20));
    QTest::mouseClick(strip.picBack, Qt::LeftButton, {}, QPoint(300, 30));  // empty slot
    QCOMPARE(clicks.count(), 0);
  }
};

QTEST_MAIN(TestThumbView)
#include "tst_thumbview.moc"
