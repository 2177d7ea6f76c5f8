/*
 * Tests the image view at two levels. The first tests call the zoom functions with plain
 * rectangles and need no widget: a click or wheel position in view pixels becomes a source
 * rectangle in picture pixels, and a target rectangle says where the picture lands in the view.
 * The later ones send mouse and wheel events to a real ImageView and read back ShownSource,
 * ShownTarget and ShownImage, so the same arithmetic shows in what the widget does. Two-coloured
 * pictures let a single pixel tell which part is on show.
 */
#include <QApplication>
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
  // For a width of 400, columns 0 to 199 stay red and 200 to 399 turn blue; an odd width gives
  // blue the extra column.
  for (int y = 0; y < size.height(); ++y)
    for (int x = size.width() / 2; x < size.width(); ++x) image.setPixel(x, y, qRgb(0, 0, 255));
  return image;
}

// Sends one wheel turn of `notches` (positive zooms in) at `at`.
void turnWheel(QWidget* view, QPointF at, int notches) {
  // Qt counts wheel angles in eighths of a degree and a usual notch is 15 degrees, hence 120. The
  // pixel delta stays null, so only the angle can drive the zoom.
  QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // Delivered before this returns, so a caller can check the view on its next line without running
  // the event loop.
  QApplication::sendEvent(view, &wheel);
}

// Presses at `from`, moves in small steps to `to` and releases there, as a real
// pointer would: fixed on the screen while the widget under it may move.
void drag(QWidget* view, QPoint from, QPoint to) {
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  const QPoint origin = view->mapToGlobal(QPoint(0, 0));
  // QPoint division rounds, so distances that are multiples of 4 end exactly on `to`: (-80, -40)
  // makes four steps of (-20, -10).
  const QPoint step = (to - from) / 4;
  QPoint global = origin + from;
  for (int i = 0; i < 4; ++i) {
    global += step;
    // Mapped anew at each step: once the view has followed a move, the same screen point has other
    // local coordinates.
    const QPoint local = view->mapFromGlobal(global);
    // A move has no button of its own, so NoButton comes first; LeftButton in the held set is what
    // makes it a drag.
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
  }
  QTest::mouseRelease(view, Qt::LeftButton, {}, view->mapFromGlobal(global));
}

// Thresholds instead of exact colours leave room for slight blending when the picture is scaled.
bool isRed(QRgb c) { return qRed(c) > 200 && qBlue(c) < 50; }
bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 50; }

}  // namespace

// QtTest runs the slots one by one, and a slot ending in _data fills the rows for the slot of the
// same name. The widget tests build their own view, so no zoom or picture carries over from one to
// the next.
class TestImageView : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void zoomBlock_data() {
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QRect>("block");
    // The block is 200 by 200 around the click, then pushed back inside the view: 50 - 100 = -50
    // becomes 0 on both axes.
    QTest::newRow("near the corner") << QPoint(50, 50) << QSize(400, 300) << QRect(0, 0, 200, 200);
    QTest::newRow("centred") << QPoint(200, 150) << QSize(400, 300) << QRect(100, 50, 200, 200);
    // 390 - 100 = 290 is held at 400 - 200 = 200, and 290 - 100 = 190 at 300 - 200 = 100.
    QTest::newRow("far corner") << QPoint(390, 290) << QSize(400, 300) << QRect(200, 100, 200, 200);
    // 300 - 100 = 200 is just the largest left edge allowed, so the block touches the border
    // without being pushed.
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
    // The second zoom starts from the first one's result. 400 picture pixels now fill 300 view
    // rows, 4/3 each, so 200 rows cover 800/3, while across it is one to one.
    const QRectF twice = zoom::zoomedSource(once, QRect(0, 0, 200, 200), QSize(400, 300));
    QCOMPARE(twice, QRectF(400, 200, 200, 800.0 / 3));
  }

  void fitTarget_data() {
    QTest::addColumn<QSizeF>("content");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QRectF>("target");
    QTest::newRow("stretched") << QSizeF(400, 100) << QSize(400, 300) << false
                               << QRectF(0, 0, 400, 300);
    // The smaller of 400/400 and 300/100 wins, so the scale is 1 and the 200 rows left over are
    // split into bars of 100.
    QTest::newRow("wide picture, bars above and below")
        << QSizeF(400, 100) << QSize(400, 300) << true << QRectF(0, 100, 400, 100);
    // Scale min(400/100, 300/200) = 1.5 gives 150 by 300, with (400 - 150) / 2 = 125 on either
    // side.
    QTest::newRow("tall picture, bars left and right")
        << QSizeF(100, 200) << QSize(400, 300) << true << QRectF(125, 0, 150, 300);
    QTest::newRow("small picture grows to fit")
        << QSizeF(40, 30) << QSize(400, 300) << true << QRectF(0, 0, 400, 300);
    // An empty size has no shape to keep, so the target falls back to the whole view even with
    // `keep` set.
    QTest::newRow("no picture") << QSizeF() << QSize(400, 300) << true << QRectF(0, 0, 400, 300);
  }
  void fitTarget() {
    QFETCH(QSizeF, content);
    QFETCH(QSize, view);
    QFETCH(bool, keep);
    QFETCH(QRectF, target);
    QCOMPARE(zoom::target(content, view, keep), target);
  }

  void aspectBlock_data() {
    QTest::addColumn<QPointF>("click");
    QTest::addColumn<QRectF>("shown");
    QTest::addColumn<QRectF>("block");
    const QRectF wide(0, 100, 400, 100);
    // The shown picture is shrunk to fit within 200 by 200: 400 by 100 halves to 200 by 50, then
    // is centred on the click.
    QTest::newRow("centred") << QPointF(200, 150) << wide << QRectF(100, 125, 200, 50);
    QTest::newRow("near the left edge") << QPointF(20, 150) << wide << QRectF(0, 125, 200, 50);
    // Clicks outside the picture still give a block inside it: 390 - 100 = 290 is held at 200, and
    // 10 - 25 = -15 at the picture's top, 100.
    QTest::newRow("on the bar above") << QPointF(390, 10) << wide << QRectF(200, 100, 200, 50);
    QTest::newRow("tall picture") << QPointF(200, 150) << QRectF(125, 0, 150, 300)
                                  << QRectF(150, 50, 100, 200);
    // The block is not enlarged to 200: a picture that already fits is taken whole, wherever the
    // click falls.
    QTest::newRow("picture smaller than the block")
        << QPointF(60, 60) << QRectF(50, 50, 100, 40) << QRectF(50, 50, 100, 40);
  }
  void aspectBlock() {
    QFETCH(QPointF, click);
    QFETCH(QRectF, shown);
    QFETCH(QRectF, block);
    QCOMPARE(zoom::aspectBlock(click, shown), block);
  }

  void wheelZoomKeepsThePointUnderThePointer_data() {
    QTest::addColumn<QRectF>("source");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QRectF>("expected");
    const QRectF whole(0, 0, 800, 600);
    // The pointer is halfway across, over picture point (400, 300). That point must stay halfway
    // across the new 400 by 300 source, so its corner is (200, 150).
    QTest::newRow("in at the centre")
        << whole << QPointF(200, 150) << 2.0 << QRectF(200, 150, 400, 300);
    QTest::newRow("in at the top-left corner")
        << whole << QPointF(0, 0) << 2.0 << QRectF(0, 0, 400, 300);
    QTest::newRow("in near the right edge")
        << whole << QPointF(400, 150) << 2.0 << QRectF(400, 150, 400, 300);
    QTest::newRow("out from a zoom")
        << QRectF(200, 150, 400, 300) << QPointF(200, 150) << 0.5 << whole;
    // Halving the scale asks for 1400 by 1000, more than the picture has, so the whole picture
    // comes back.
    QTest::newRow("out past the whole picture")
        << QRectF(0, 0, 700, 500) << QPointF(10, 10) << 0.5 << whole;
    QTest::newRow("out against an edge stays inside")
        << QRectF(0, 0, 200, 150) << QPointF(0, 0) << 0.5 << QRectF(0, 0, 400, 300);
    // The factor of 1000 is cut to 64: 800 / 64 = 12.5 and 600 / 64 = 9.375.
    QTest::newRow("in stops at the closest zoom")
        << whole << QPointF(0, 0) << 1000.0 << QRectF(0, 0, 12.5, 9.375);
  }
  void wheelZoomKeepsThePointUnderThePointer() {
    QFETCH(QRectF, source);
    QFETCH(QPointF, pointer);
    QFETCH(double, factor);
    QFETCH(QRectF, expected);
    const QRectF shown(0, 0, 400, 300);
    QCOMPARE(zoom::zoomAround(source, shown, pointer, factor, QSizeF(800, 600)), expected);
  }

  void panStaysInsideThePicture_data() {
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<QRectF>("expected");
    // 200x150 of an 800x600 picture at (300, 200) in a 400x300 view: half a picture
    // pixel per view pixel.
    QTest::newRow("drag right shows what is left") << QPointF(100, 0) << QRectF(250, 200, 200, 150);
    QTest::newRow("drag up shows what is below") << QPointF(0, -40) << QRectF(300, 220, 200, 150);
    // The left edge cannot pass 800 - 200 = 600, where the source's right side meets the
    // picture's.
    QTest::newRow("far left stops at the edge") << QPointF(-5000, 0) << QRectF(600, 200, 200, 150);
    QTest::newRow("far down stops at the edge") << QPointF(0, 5000) << QRectF(300, 0, 200, 150);
  }
  void panStaysInsideThePicture() {
    QFETCH(QPointF, delta);
    QFETCH(QRectF, expected);
    QCOMPARE(
        zoom::panned(QRectF(300, 200, 200, 150), QRectF(0, 0, 400, 300), delta, QSizeF(800, 600)),
        expected);
  }

  void keepAspectRatioLetterboxes() {
    ImageView view;
    view.resize(400, 300);
    QPalette palette = view.palette();
    // The bars take the palette's Window colour; pure green cannot be mistaken for either half of
    // the picture.
    palette.setColor(QPalette::Window, QColor(0, 255, 0));
    view.setPalette(palette);
    view.setPicture(halves(QSize(400, 100)));
    QVERIFY(isRed(view.ShownImage().pixel(100, 150)));  // stretched over everything
    QVERIFY(isRed(view.ShownImage().pixel(100, 10)));

    view.setKeepAspectRatio(true);
    QCOMPARE(view.ShownTarget(), QRectF(0, 100, 400, 100));
    const QImage shown = view.ShownImage();
    QCOMPARE(shown.size(), QSize(400, 300));
    // Rows 99 and 201 lie just outside the picture's 100 to 199, so a target shifted by a few rows
    // would show here.
    for (const QPoint bar : {QPoint(100, 10), QPoint(300, 99), QPoint(100, 201), QPoint(300, 290)})
      QCOMPARE(shown.pixel(bar), qRgb(0, 255, 0));
    QVERIFY(isRed(shown.pixel(100, 150)));
    QVERIFY(isBlue(shown.pixel(300, 150)));

    // The click zoom takes a block of the picture's shape, never the bars.
    view.show();
    // The click is on the upper bar, yet the block is held to the picture: (0, 100, 200, 50) in
    // the view, which is the source's top-left 200 by 50.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(view.ShownSource(), QRectF(0, 0, 200, 50));
    // Column 390 was blue before; now the source ends at 200, where blue begins, so red reaches
    // the right side.
    QVERIFY(isRed(view.ShownImage().pixel(390, 150)));
    QCOMPARE(view.ShownImage().pixel(200, 10), qRgb(0, 255, 0));
    view.Fit();
    QCOMPARE(view.ShownSource(), QRectF(0, 0, 400, 100));
  }

  void wheelAndDragInTheView() {
    ImageView view;
    view.resize(400, 300);
    view.show();
    turnWheel(&view, QPointF(100, 100), 1);  // nothing to zoom yet
    QVERIFY(view.ShownSource().isEmpty());
    view.setPicture(halves(QSize(800, 600)));
    turnWheel(&view, QPointF(0, 0), 3);
    // One notch scales by 1.25, and 1.25 cubed is 1.953125, leaving 409.6 by 307.2 of the picture.
    const QRectF zoomed(0, 0, 800 / 1.953125, 600 / 1.953125);
    QCOMPARE(view.ShownSource(), zoomed);
    QVERIFY(view.isZoomed());

    // Dragging pans and does not zoom on release.
    drag(&view, QPoint(200, 200), QPoint(120, 160));
    QCOMPARE(view.ShownSource(),
             zoomed.translated(80 * zoomed.width() / 400, 40 * zoomed.height() / 300));
    // Five notches out outweigh the three in, so the source is limited to the whole picture and
    // the view no longer counts as zoomed.
    turnWheel(&view, QPointF(50, 50), -5);
    QCOMPARE(view.ShownSource(), QRectF(0, 0, 800, 600));
    QVERIFY(!view.isZoomed());

    // Unzoomed and fitted, a drag is a click where it ends.
    drag(&view, QPoint(200, 200), QPoint(120, 160));
    // The click lands at (120, 160): its block starts at (20, 60), and two picture pixels per view
    // pixel make that (40, 120).
    QCOMPARE(view.ShownSource(), QRectF(40, 120, 400, 400));
  }

  // A live frame keeps the zoom on the same part of the scene, at whatever size
  // it comes; a new picture shows whole.
  void framesKeepTheZoom() {
    ImageView view;
    view.resize(400, 300);
    view.show();
    view.setPicture(halves(QSize(800, 600)));
    view.setFrame(halves(QSize(800, 600)));
    QVERIFY(!view.isZoomed());
    turnWheel(&view, QPointF(200, 150), 2);
    const QRectF zoomed = view.ShownSource();
    QVERIFY(view.isZoomed());
    // Created after the first picture and frame, so it counts just the two setFrame calls below.
    QSignalSpy loaded(&view, &ImageView::PictureLoad);
    view.setFrame(halves(QSize(800, 600)));
    QCOMPARE(view.ShownSource(), zoomed);
    view.setFrame(halves(QSize(1600, 1200)));
    // The frame is twice as large each way, so the source doubles in position and size to cover
    // the same part of the scene.
    QCOMPARE(view.ShownSource(), QRectF(zoomed.topLeft() * 2, zoomed.size() * 2));
    QCOMPARE(loaded.count(), 2);
    view.setPicture(halves(QSize(800, 600)));
    QCOMPARE(view.ShownSource(), QRectF(0, 0, 800, 600));
  }

  void dragMovesAnOriginalSizePicture() {
    QWidget host;
    host.resize(600, 500);
    auto* view = new ImageView(&host);
    view->setOriginalSize(true);
    view->setPicture(halves(QSize(300, 200)));
    view->move(50, 60);
    host.show();
    drag(view, QPoint(100, 100), QPoint(60, 80));
    // At original size the drag moves the widget within its host by (-40, -20), and the source
    // stays whole.
    QCOMPARE(view->pos(), QPoint(10, 40));
    QCOMPARE(view->ShownSource(), QRectF(0, 0, 300, 200));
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
    // The halves meet at 320 once stretched to 640; columns 300 and 340 sit clear of any blending
    // there.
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
    // The second block is (0, 0, 200, 200) within a source that is itself 200 by 200: half its
    // width and two thirds of its height, from the same corner.
    QCOMPARE(view.ShownSource(), QRectF(200, 100, 100, 400.0 / 3));

    view.mnuRcRe->trigger();
    QCOMPARE(view.ShownSource(), QRectF(0, 0, 400, 300));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 50));
    // A change of one pixel in width is enough to drop the zoom.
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
    // Without a picture there is nothing to restore or set, and the menu stays closed.
    QVERIFY(!view.mnuRc->isVisible());
    view.setPicture(halves(QSize(400, 300)));
    QTest::mouseClick(&view, Qt::MouseButton(button), {}, QPoint(20, 20));
    // Polled, as the menu may open only once events are handled.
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
    // Arguments 2 and 3 carry the position in the view. The last signal is read because earlier
    // moves may have been reported too.
    QCOMPARE(last[2].toDouble(), 30.0);
    QCOMPARE(last[3].toDouble(), 7.0);
  }
};

QTEST_MAIN(TestImageView)
#include "tst_imageview.moc"
