#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include "display/ImageView.h"
#include "support/FfmpegStream.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

// Runs with the whole program scaled by two, as on a 2x screen.
class TestWebCamLiveHiDpi : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Live frames are decoded to the view's device pixels, not its logical size.
  void framesAreSharpOnAHighDpiScreen() {
    FfmpegStream stream("1280x960", 25);
    QString why;
    QVERIFY2(stream.ready(&why), qPrintable(why));
    WebCam cam;
    cam.resize(420, 360);
    cam.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cam));
    QCOMPARE(cam.imgMain->devicePixelRatioF(), 2.0);
    cam.setUrl(stream.url());
    QSignalSpy frames(&cam, &WebCam::LiveFrame);
    cam.tbMain->setTimerPressed(true);
    cam.tbMain_ButtonClick(ViewerToolBar::Timer);
    cam.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 3, 20000);
    const QSize device = cam.imgMain->size() * 2;
    const QSize frame = cam.imgMain->Picture().size();
    QVERIFY2(frame == QSize(1280, 960).scaled(device, Qt::KeepAspectRatio),
             qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    cam.tbMain->setTimerPressed(false);
    cam.tbMain_ButtonClick(ViewerToolBar::Timer);
  }
};

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  TestWebCamLiveHiDpi test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_webcamlivehidpi.moc"
