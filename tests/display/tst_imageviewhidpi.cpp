#include <QApplication>
#include <QtTest>

#include "display/ImageView.h"

namespace {

// Fine vertical stripes, one pixel each: any scaling blurs them.
QImage stripes(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  return image;
}

}  // namespace

// Runs with the whole program scaled by two, as on a 2x screen.
class TestImageViewHiDpi : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void drawsAtTheDevicePixelRatio_data() {
    QTest::addColumn<bool>("keepAspect");
    QTest::newRow("stretched") << false;
    QTest::newRow("aspect kept") << true;
  }
  void drawsAtTheDevicePixelRatio() {
    QFETCH(bool, keepAspect);
    ImageView view;
    view.setKeepAspectRatio(keepAspect);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.devicePixelRatioF(), 2.0);
    const QImage picture = stripes(QSize(800, 600));
    view.setPicture(picture);
    const QImage shown = view.ShownImage();
    QCOMPARE(shown.devicePixelRatio(), 2.0);
    QCOMPARE(shown.size(), QSize(800, 600));
    // One picture pixel per device pixel: the stripes come through untouched.
    QImage pixels = shown.convertToFormat(QImage::Format_RGB32);
    pixels.setDevicePixelRatio(1);
    QCOMPARE(pixels, picture);
    const QImage grabbed = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(grabbed.size(), QSize(800, 600));
    QCOMPARE(grabbed.pixel(100, 100), qRgb(0, 0, 0));
    QCOMPARE(grabbed.pixel(101, 100), qRgb(255, 255, 255));
  }
};

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  TestImageViewHiDpi test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_imageviewhidpi.moc"
