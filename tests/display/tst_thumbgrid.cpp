#include <QtTest>

#include "display/ThumbGrid.h"

namespace {

// A strip of the given inner size holding n thumbnails.
ThumbGrid gridWith(int n, QSize inner) {
  ThumbGrid grid;
  grid.resize(inner);
  for (int i = 0; i < n; ++i) grid.add();
  return grid;
}

}  // namespace

class TestThumbGrid : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void placement_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("picture");
    QTest::addColumn<QPoint>("caption");
    QTest::addColumn<QPoint>("next");
    QTest::addColumn<int>("sheetHeight");

    // 460 wide leaves 443 beside the scroll bar: five to a row.
    QTest::newRow("first uses element 0")
        << 460 << 1 << 0 << QPoint(0, 8) << QPoint(2, 72) << QPoint(90, 8) << 88;
    QTest::newRow("second beside it")
        << 460 << 2 << 1 << QPoint(90, 8) << QPoint(95, 72) << QPoint(180, 8) << 88;
    QTest::newRow("fifth ends the row")
        << 460 << 5 << 4 << QPoint(360, 8) << QPoint(365, 72) << QPoint(450, 8) << 88;
    QTest::newRow("sixth wraps") << 460 << 6 << 5 << QPoint(0, 88) << QPoint(5, 152)
                                 << QPoint(90, 88) << 168;
    // 267 leaves W = 250 = the predecessor's left 90 + 160: equality starts a new row.
    QTest::newRow("equality wraps")
        << 267 << 3 << 2 << QPoint(0, 88) << QPoint(5, 152) << QPoint(90, 88) << 168;
    QTest::newRow("one more pixel fits")
        << 268 << 3 << 2 << QPoint(180, 8) << QPoint(185, 72) << QPoint(270, 8) << 88;
    QTest::newRow("narrow: one per row")
        << 100 << 3 << 2 << QPoint(0, 168) << QPoint(5, 232) << QPoint(90, 168) << 248;
  }
  void placement() {
    QFETCH(int, width);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QPoint, picture);
    QFETCH(QPoint, caption);
    QFETCH(QPoint, next);
    QFETCH(int, sheetHeight);
    const ThumbGrid grid = gridWith(count, QSize(width, 1000));
    QCOMPARE(grid.count(), count);
    QCOMPARE(grid.picturePos(index), picture);
    QCOMPARE(grid.captionPos(index), caption);
    QCOMPARE(grid.nextSlot(), next);
    QCOMPARE(grid.sheetHeight(), sheetHeight);
  }

  void removingStepsTheNextSlotBack_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("count");
    QTest::addColumn<QPoint>("next");
    QTest::newRow("within a row") << 460 << 3 << QPoint(180, 8);
    // The next thumbnail wraps again by the row test, so x may rest at 0.
    QTest::newRow("removed one had started a row") << 460 << 6 << QPoint(0, 8);
    QTest::newRow("last one empties the strip") << 460 << 1 << QPoint(90, 8);
  }
  void removingStepsTheNextSlotBack() {
    QFETCH(int, width);
    QFETCH(int, count);
    QFETCH(QPoint, next);
    ThumbGrid grid = gridWith(count, QSize(width, 1000));
    grid.removeLast();
    QCOMPARE(grid.count(), count - 1);
    QCOMPARE(grid.nextSlot(), next);
    // The slot freed is the one the next thumbnail takes again.
    const ThumbGrid fresh = gridWith(count, QSize(width, 1000));
    const int index = grid.add();
    QCOMPARE(grid.picturePos(index), fresh.picturePos(count - 1));
  }

  void emptiedStripRefillsFromTheStart() {
    ThumbGrid grid = gridWith(1, QSize(460, 300));
    grid.removeLast();
    QCOMPARE(grid.count(), 0);
    QCOMPARE(grid.add(), 0);
    QCOMPARE(grid.picturePos(0), QPoint(0, 8));
    QCOMPARE(grid.add(), 1);
    QCOMPARE(grid.picturePos(1), QPoint(90, 8));
  }

  void scrollRangeFollowsTheRows() {
    // Eleven thumbnails in rows of five: three rows, 248 high, in a view 200 high.
    ThumbGrid grid = gridWith(11, QSize(460, 200));
    QCOMPARE(grid.sheetHeight(), 248);
    QCOMPARE(grid.scrollMaximum(), 48);
    // Wider: everything fits in one row, nothing left to scroll.
    grid.resize(QSize(1200, 200));
    QCOMPARE(grid.picturePos(10), QPoint(900, 8));
    QCOMPARE(grid.scrollMaximum(), 0);
    // Narrower again reflows into rows.
    grid.resize(QSize(460, 200));
    QCOMPARE(grid.picturePos(10), QPoint(0, 168));
    QCOMPARE(grid.scrollMaximum(), 48);
    grid.clear();
    QCOMPARE(grid.scrollMaximum(), 0);
    QCOMPARE(grid.nextSlot(), QPoint(90, 8));
  }

  void hitTestFindsPicturesOnly() {
    const ThumbGrid grid = gridWith(3, QSize(460, 300));
    QCOMPARE(grid.pictureAt(QPoint(0, 8)), 0);
    QCOMPARE(grid.pictureAt(QPoint(185, 30)), 2);
    QCOMPARE(grid.pictureAt(QPoint(85, 30)), -1);   // the gap between pictures
    QCOMPARE(grid.pictureAt(QPoint(100, 75)), -1);  // a caption
    QCOMPARE(grid.pictureAt(QPoint(300, 30)), -1);  // an empty slot
    QCOMPARE(ThumbGrid().pictureAt(QPoint(10, 10)), -1);
  }
};

QTEST_GUILESS_MAIN(TestThumbGrid)
#include "tst_thumbgrid.moc"
