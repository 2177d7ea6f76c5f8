#include <QApplication>
#include <QtTest>

#include "display/ImageView.h"
#include "support/ViewerParts.h"
#include "viewer/LiveViewer.h"

// Runs with the whole program scaled by two, as on a 2x screen.
class TestWebCamLiveHiDpi : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Live frames are decoded to the view's device pixels, not its logical size.
  void framesAreSharpOnAHighDpiScreen() {
    LiveViewer live("1280x960");
    QString why;
    QVERIFY2(live.start(QSize(420, 360), 3, &why), qPrintable(why));
    const ImageView* view = viewerparts::imgMain(live.cam);
    QCOMPARE(view->devicePixelRatioF(), 2.0);
    const QSize frame = view->Picture().size();
    QVERIFY2(frame == QSize(1280, 960).scaled(view->size() * 2, Qt::KeepAspectRatio),
             qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
  }
};

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  TestWebCamLiveHiDpi test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_webcamlivehidpi.moc"
