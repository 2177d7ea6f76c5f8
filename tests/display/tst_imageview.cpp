#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include "display/ImageView.h"
#include "display/ZoomGeometry.h"

namespace {

// Left half red, right half blue, so stretching shows where the halves meet.
QImage halves(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (int y = 0; y < size.height(); ++y)
    for (int x = size.width() / 2; x < size.width(); ++x) image.setPixel(x, y, qRgb(0, 0, 255));
  return image;
}

bool isRed(QRgb c) { return qRed(c) > 200 && qBlue(c) < 50; }
bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 50; }

}  // namespace

class TestImageView : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void zoomBlock_data() {
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QRect>("block");
    QTest::newRow("near the corner") << QPoint(50, 50) << QSize(400, 300) << QRect(0, 0, 200, 200);
    QTest::newRow("centred") << QPoint(200, 150) << QSize(400, 300) << QRect(100, 50, 200, 200);
    QTest::newRow("far corner") << QPoint(390, 290) << QSize(400, 300) << QRect(200, 100, 200, 200);
    QTest::newRow("exactly at the edge")
        << QPoint(300, 200) << QSize(400, 300) << QRect(200, 100, 200, 200);
    // Narrower than the block: clipped to the view, never reaching outside it.
    QTest::newRow("narrow view") << QPoint(75, 150) << QSize(150, 300) << QRect(0, 50, 150, 200);
    QTest::newRow("tiny view") << QPoint(10, 10) << QSize(50, 40) << QRect(0, 0, 50, 40);
  }
  void zoomBlock() {
    QFETCH(QPoint, click);
    QFETCH(QSize, view);
    QFETCH(QRect, block);
    QCOMPARE(zoom::block(click, view), block);
  }

  void zoomMapsTheBlockIntoThePicture() {
    // A 800x600 picture in a 400x300 view: view pixels are two picture pixels.
    const QRectF whole(0, 0, 800, 600);
    const QRectF once = zoom::zoomedSource(whole, QRect(200, 100, 200, 200), QSize(400, 300));
    QCOMPARE(once, QRectF(400, 200, 400, 400));
    const QRectF twice = zoom::zoomedSource(once, QRect(0, 0, 200, 200), QSize(400, 300));
    QCOMPARE(twice, QRectF(400, 200, 200, 800.0 / 3));
  }

  void originalSizeShowsOneToOne() {
    ImageView view;
    view.resize(640, 240);
    QSignalSpy loads(&view, &ImageView::PictureLoad);
    view.setOriginalSize(true);
    QCOMPARE(view.size(), QSize(640, 240));  // nothing to size to yet
    view.setPicture(halves(QSize(320, 240)));
    QCOMPARE(loads.count(), 1);
    QCOMPARE(view.size(), QSize(320, 240));
    QCOMPARE(view.IWidth(), 320);
    QCOMPARE(view.IHeight(), 240);
    QCOMPARE(view.ShownImage(), view.GetOriginalPic());

    // Switching off leaves the size to the host.
    view.setOriginalSize(false);
    QCOMPARE(view.size(), QSize(320, 240));
    view.resize(640, 240);
    const QImage shown = view.ShownImage();
    QCOMPARE(shown.size(), QSize(640, 240));
    QVERIFY(isRed(shown.pixel(300, 120)));
    QVERIFY(isBlue(shown.pixel(340, 120)));

    // Switching on again takes the picture's size at once, with no event.
    view.setOriginalSize(true);
    QCOMPARE(view.size(), QSize(320, 240));
    QCOMPARE(loads.count(), 1);
  }

  void clicksZoomUntilRestored() {
    ImageView view;
    view.resize(400, 300);
    view.show();
    view.setPicture(halves(QSize(400, 300)));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(390, 290));
    QCOMPARE(view.ShownSource(), QRectF(200, 100, 200, 200));
    QVERIFY(isBlue(view.ShownImage().pixel(10, 10)));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(view.ShownSource(), QRectF(200, 100, 100, 400.0 / 3));

    view.mnuRcRe->trigger();
    QCOMPARE(view.ShownSource(), QRectF(0, 0, 400, 300));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 50));
    view.resize(401, 300);
    QCOMPARE(view.ShownSource(), QRectF(0, 0, 400, 300));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 50));
    view.setPicture(halves(QSize(400, 300)));
    QCOMPARE(view.ShownSource(), QRectF(0, 0, 400, 300));
  }

  void otherButtonsOpenTheMenu_data() {
    QTest::addColumn<int>("button");
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
  }
  void otherButtonsOpenTheMenu() {
    QFETCH(int, button);
    ImageView view;
    view.resize(400, 300);
    view.show();
    QTest::mouseClick(&view, Qt::MouseButton(button), {}, QPoint(20, 20));
    QVERIFY(!view.mnuRc->isVisible());
    view.setPicture(halves(QSize(400, 300)));
    QTest::mouseClick(&view, Qt::MouseButton(button), {}, QPoint(20, 20));
    QTRY_VERIFY(view.mnuRc->isVisible());
    QCOMPARE(view.ShownSource(), QRectF(0, 0, 400, 300));
    const QList<QAction*> items = view.mnuRc->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0]->text(), QStringLiteral("Restore Image"));
    QVERIFY(items[1]->isSeparator());
    QCOMPARE(items[2]->text(), QStringLiteral("Set as Desktop Background"));
    view.mnuRc->hide();
  }

  void clicksWithoutPictureDoNothing() {
    ImageView view;
    view.resize(400, 300);
    view.show();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(view.ShownImage().isNull());
    QVERIFY(view.ShownSource().isEmpty());
  }

  void mouseMoveIsPassedOn() {
    ImageView view;
    view.resize(400, 300);
    view.show();
    QSignalSpy moves(&view, &ImageView::MouseMove);
    QTest::mouseMove(&view, QPoint(30, 7));
    QTRY_VERIFY(!moves.isEmpty());
    const QList<QVariant> last = moves.last();
    QCOMPARE(last[2].toDouble(), 30.0);
    QCOMPARE(last[3].toDouble(), 7.0);
  }
};

QTEST_MAIN(TestImageView)
#include "tst_imageview.moc"
