/*
 * Checks the geometry of the viewer's parts as pure arithmetic, without a window. Small builders
 * fill the input for a fitted or an original-size picture, one compute call returns the
 * rectangles, the frame lines and the visibility flags, and a data table compares them with worked
 * numbers. Sizes are in twips, 15 to a pixel, and separate tests cover the conversion, the way the
 * frame lines join and the choice of visible parts.
 */
#include <QtTest>

#include "viewer/ViewerLayout.h"

using viewerlayout::Input;
using viewerlayout::Result;

namespace {

// Leaves the toolbar height at its default, which the expected rows depend on: the parts start at
// 380, that is 360 for the toolbar plus 20.
Input fitted(int w, int h, bool toolBar) {
  Input in;
  in.width = w;
  in.height = h;
  in.toolBarVisible = toolBar;
  return in;
}

Input original(int w, int h, bool toolBar, QSize picture) {
  Input in = fitted(w, h, toolBar);
  in.originalSize = true;
  in.pictureWidth = picture.width();
  in.pictureHeight = picture.height();
  return in;
}

// The outer frame line's corners: top-left of line 0 and bottom-right of line 2.
QRect outerFrame(const Result& r) { return QRect(r.lines[0].p1(), r.lines[2].p2()); }
QRect innerFrame(const Result& r) { return QRect(r.lines[4].p1(), r.lines[6].p2()); }

}  // namespace

// Makes Input usable as a column of the test table and in QFETCH.
Q_DECLARE_METATYPE(Input)

class TestViewerLayout : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void layout_data() {
    QTest::addColumn<Input>("in");
    QTest::addColumn<QRect>("picture");
    QTest::addColumn<QRect>("url");
    QTest::addColumn<QRect>("strip");  // thumbnails and debug log alike
    QTest::addColumn<QRect>("status");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<QRect>("outer");

    // The status line takes the bottom 255, so it starts at 800 - 255 = 545. The picture fills 380
    // to 545, which is 165 high, while the strip runs on to 800 and is 420 high.
    QTest::newRow("fitted, toolbar")
        << fitted(900, 800, true) << QRect(0, 380, 900, 165) << QRect(0, 380, 900, 255)
        << QRect(0, 380, 900, 420) << QRect(0, 545, 900, 255) << false << QRect();
    // Without a toolbar the strip starts 20 down and runs 20 past the bottom.
    QTest::newRow("fitted, no toolbar")
        << fitted(900, 800, false) << QRect(0, 0, 900, 545) << QRect(0, 0, 900, 255)
        << QRect(0, 20, 900, 800) << QRect(0, 545, 900, 255) << false << QRect();
    Input tall = fitted(900, 800, true);
    tall.toolBarHeight = 600;
    QTest::newRow("fitted, taller toolbar")
        << tall << QRect(0, 620, 900, 0) << QRect(0, 620, 900, 255) << QRect(0, 620, 900, 180)
        << QRect(0, 545, 900, 255) << false << QRect();
    // The status line starts at 300 - 255 = 45, above the toolbar's lower edge. The picture's and
    // the strip's heights would be negative and are held at 0.
    QTest::newRow("fitted, smaller than the toolbar")
        << fitted(900, 300, true) << QRect(0, 380, 900, 0) << QRect(0, 380, 900, 255)
        << QRect(0, 380, 900, 0) << QRect(0, 45, 900, 255) << false << QRect();
    QTest::newRow("fitted, empty viewer")
        << fitted(0, 0, true) << QRect(0, 380, 0, 0) << QRect(0, 380, 0, 255) << QRect(0, 380, 0, 0)
        << QRect(0, -255, 0, 255) << false << QRect();

    // Centred top 300 is above the minimum top 360 + 170.
    QTest::newRow("original, small picture")
        << original(900, 800, true, QSize(300, 200)) << QRect(300, 530, 300, 200)
        << QRect(300, 530, 300, 255) << QRect(0, 380, 900, 420) << QRect(0, 545, 900, 255) << true
        << QRect(QPoint(150, 380), QPoint(750, 880));
    QTest::newRow("original, small picture, no toolbar")
        << original(900, 800, false, QSize(300, 200)) << QRect(300, 300, 300, 200)
        << QRect(300, 300, 300, 255) << QRect(0, 20, 900, 800) << QRect(0, 545, 900, 255) << true
        << QRect(QPoint(150, 150), QPoint(750, 650));
    // Larger than the viewer: minimum left and top, the frame runs off right and bottom.
    QTest::newRow("original, large picture")
        << original(900, 800, true, QSize(800, 700)) << QRect(150, 530, 800, 700)
        << QRect(150, 530, 800, 255) << QRect(0, 380, 900, 420) << QRect(0, 545, 900, 255) << true
        << QRect(QPoint(0, 380), QPoint(1100, 1380));
    // Centring would put the left edge at (900 - 1500) / 2 = -300, so the minimum of 150 applies
    // on both axes. The outer frame lies 150 outside the picture and thus starts at 0 and ends at
    // 1800.
    QTest::newRow("original, large picture, no toolbar")
        << original(900, 800, false, QSize(1500, 1500)) << QRect(150, 150, 1500, 1500)
        << QRect(150, 150, 1500, 255) << QRect(0, 20, 900, 800) << QRect(0, 545, 900, 255) << true
        << QRect(QPoint(0, 0), QPoint(1800, 1800));
    // Large enough for both centred values to stand: (3000 - 1000) / 2 = 1000 and (3000 - 600) / 2
    // = 1200.
    QTest::newRow("original, centred both ways")
        << original(3000, 3000, true, QSize(1000, 600)) << QRect(1000, 1200, 1000, 600)
        << QRect(1000, 1200, 1000, 255) << QRect(0, 380, 3000, 2620) << QRect(0, 2745, 3000, 255)
        << true << QRect(QPoint(850, 1050), QPoint(2150, 1950));
  }
  void layout() {
    QFETCH(Input, in);
    QFETCH(QRect, picture);
    QFETCH(QRect, url);
    QFETCH(QRect, strip);
    QFETCH(QRect, status);
    QFETCH(bool, lines);
    QFETCH(QRect, outer);
    const Result r = viewerlayout::compute(in);
    QCOMPARE(r.picture, picture);
    // Fitted, the status line never covers the picture.
    if (!in.originalSize) QVERIFY(r.picture.isEmpty() || r.picture.bottom() < r.status.top());
    QCOMPARE(r.urlStrip, url);
    QCOMPARE(r.thumbnails, strip);
    QCOMPARE(r.debugLog, strip);
    QCOMPARE(r.status, status);
    QCOMPARE(r.linesVisible, lines);
    if (lines) {
      QCOMPARE(outerFrame(r), outer);
      const QPoint gap(50, 50);
      // The inner frame lies 50 outside the picture. Its corner is built from width and height
      // because QRect's bottomRight() is one less than left plus width and top plus height.
      QCOMPARE(innerFrame(r),
               QRect(picture.topLeft() - gap,
                     picture.topLeft() + QPoint(picture.width(), picture.height()) + gap));
    }
  }

  void frameLinesCloseTwoRectangles() {
    const Result r = viewerlayout::compute(original(900, 800, true, QSize(300, 200)));
    for (int ring = 0; ring < 2; ++ring) {
      const QLine* side = &r.lines[size_t(ring) * 4];
      // Top, right, bottom, left: each line starts or ends where its neighbour does.
      QCOMPARE(side[0].p2(), side[1].p1());
      // The lines do not run round in one direction: top and bottom go left to right, the two
      // sides go downwards. So right and bottom share their end points, while left and top share
      // their start points.
      QCOMPARE(side[1].p2(), side[2].p2());
      QCOMPARE(side[2].p1(), side[3].p2());
      QCOMPARE(side[3].p1(), side[0].p1());
      QCOMPARE(side[0].dy(), 0);
      QCOMPARE(side[1].dx(), 0);
    }
  }

  void modesChooseWhatShows() {
    Input in = original(900, 800, true, QSize(300, 200));
    in.thumbnailMode = true;
    in.debugShown = true;
    Result r = viewerlayout::compute(in);
    QVERIFY(!r.pictureVisible);
    QVERIFY(r.thumbnailsVisible);
    QVERIFY(r.debugVisible);
    in.thumbnailMode = false;
    in.debugShown = false;
    in.originalSize = false;
    r = viewerlayout::compute(in);
    QVERIFY(r.pictureVisible);
    QVERIFY(!r.thumbnailsVisible);
    QVERIFY(!r.debugVisible);
    QVERIFY(!r.linesVisible);
  }

  void convertsToPixels() {
    // 380 twips is 25 1/3 pixels: edges round one by one, so parts still meet.
    const QRect picture = viewerlayout::toPixels(QRect(0, 380, 900, 420));
    // The height comes from the rounded edges: 380 gives 25 and 800 gives 53, so 28 remain.
    QCOMPARE(picture, QRect(0, 25, 60, 28));
    QCOMPARE(viewerlayout::toPixels(QRect(0, 545, 900, 255)), QRect(0, 36, 60, 17));
    QCOMPARE(viewerlayout::toPixels(QLine(150, 380, 750, 380)), QLine(10, 25, 50, 25));
    QCOMPARE(viewerlayout::toTwips(24), 360);
    QCOMPARE(viewerlayout::toPixels(-150), -10);
  }
};

QTEST_GUILESS_MAIN(TestViewerLayout)
#include "tst_viewerlayout.moc"
