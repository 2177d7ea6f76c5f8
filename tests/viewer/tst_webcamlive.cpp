#include <QSignalSpy>
#include <QtTest>

#include "TestPictures.h"
#include "display/ImageView.h"
#include "net/CamFetch.h"
#include "support/FfmpegStream.h"
#include "support/TestHttpServer.h"
#include "support/ViewerParts.h"
#include "viewer/LiveViewer.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

using Srv = TestHttpServer;

namespace {

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;
};

}  // namespace

class TestWebCamLive : public QObject {
  Q_OBJECT

  void press(WebCam& cam, bool on) { viewerparts::setWatching(cam, on); }

 private Q_SLOTS:
  // With the Timer pressed the stream plays; the history samples it once a
  // period; releasing the Timer closes it.
  void playsAStreamFromFfmpeg() {
    FfmpegStream stream("320x240", 25);
    QString why;
    QVERIFY2(stream.ready(&why), qPrintable(why));
    WebCam cam;
    cam.resize(400, 300);
    cam.setUrl(stream.url());
    cam.SetRefreshPeriod(0);  // the shortest period
    QSignalSpy frames(&cam, &WebCam::LiveFrame);
    QSignalSpy shown(&cam, &WebCam::ImageChange);
    press(cam, true);
    cam.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 30, 20000);
    QVERIFY(viewerparts::lbl(cam)->Tag().startsWith("  Live "));
    QVERIFY(viewerparts::lbl(cam)->Tag().endsWith(" fps"));
    // 30 frames at 25 a second span about a second: a sample or two, not 30.
    QVERIFY2(shown.size() >= 1 && shown.size() <= 3, qPrintable(QString::number(shown.size())));
    QCOMPARE(cam.history().count(), shown.size());
    QVERIFY(cam.fetching());

    press(cam, false);
    QVERIFY(!cam.fetching());
    // ffmpeg ends once its one client has gone.
    QVERIFY(stream.process().waitForFinished(10000));
    const int after = int(frames.size());
    QTest::qWait(200);
    QCOMPARE(int(frames.size()), after);
  }

  // A frame of the same size repaints the picture only: at 25 frames a second
  // the toolbar must not be redrawn with each one.
  void framesLeaveTheToolBarAlone_data() {
    QTest::addColumn<bool>("originalSize");
    QTest::newRow("fitted") << false;
    QTest::newRow("original size") << true;
  }
  void framesLeaveTheToolBarAlone() {
    QFETCH(bool, originalSize);
    LiveViewer live("320x240");
    live.cam.setOriginalSize(originalSize);
    QString why;
    QVERIFY2(live.start(QSize(480, 400), 5, &why), qPrintable(why));
    PaintCounter toolBar(viewerparts::tbMain(live.cam));
    PaintCounter picture(viewerparts::imgMain(live.cam));
    QVERIFY(live.waitForFrames(20));
    QTRY_VERIFY(picture.count >= 10);
    QCOMPARE(toolBar.count, 0);
  }

  // Zoomed in on a live view, the zoom stays and the frames come at full size,
  // so the detail is there; unzoomed they are decoded to the view.
  void zoomStaysWhileLive() {
    LiveViewer live("640x480");
    QString why;
    QVERIFY2(live.start(QSize(420, 360), 3, &why), qPrintable(why));
    ImageView* view = viewerparts::imgMain(live.cam);
    QVERIFY(view->Picture().width() < 640);
    const QPointF centre = QRectF(view->rect()).center();
    QWheelEvent wheel(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    QVERIFY(view->isZoomed());
    QVERIFY(live.waitForFrames(5));
    QVERIFY(view->isZoomed());
    QCOMPARE(view->Picture().size(), QSize(640, 480));
  }

  // Without the Timer an MJPEG cam shows its first part and closes.
  void timerReleasedShowsTheFirstPart() {
    FfmpegStream stream("320x240", 25);
    QString why;
    QVERIFY2(stream.ready(&why), qPrintable(why));
    WebCam cam;
    QSignalSpy shown(&cam, &WebCam::ImageChange);
    QSignalSpy done(&cam, &WebCam::Done);
    QSignalSpy frames(&cam, &WebCam::LiveFrame);
    // While the part arrives, the connection is seen open.
    bool seenOpen = false;
    connect(viewerparts::lbl(cam), &TextStrip::Printed, this,
            [&] { seenOpen = seenOpen || stream.clientOpen(); });
    cam.setUrl(stream.url());
    cam.Refresh();
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
    QVERIFY(seenOpen);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(frames.size(), 0);
    QVERIFY(!cam.fetching());
    // The event loop runs meanwhile: the socket is closed from it. Our end of
    // the connection is what tells, not ffmpeg's exit, which waits for its
    // next write to fail.
    QTRY_VERIFY_WITH_TIMEOUT(!stream.clientOpen(), 10000);
    QCOMPARE(frames.size(), 0);
  }

  void badStreams_data() {
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QString>("status");
    QTest::newRow("not a picture")
        << QByteArray("this is text, not a picture") << "  Error: Not a picture.";
    QTest::newRow("part over 16 MiB")
        << QByteArray(16 * 1024 * 1024 + 1024, 'x') << "  Error: Picture too large.";
  }
  // A stream gone wrong says so once and closes.
  void badStreams() {
    QFETCH(QByteArray, part);
    QByteArray reply =
        "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n";
    for (int i = 0; i < 3; ++i) reply += "--b\r\nContent-Type: image/jpeg\r\n\r\n" + part + "\r\n";
    Srv server;
    server.enqueue(Srv::chunked(reply, {}, true));
    WebCam cam;
    cam.setUrl(server.hostPort() + "/live");
    QSignalSpy errors(&cam, &WebCam::Error);
    press(cam, true);
    cam.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 20000);
    QTEST(viewerparts::lbl(cam)->Tag(), "status");
    QVERIFY(!cam.fetching());
    QTest::qWait(300);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(cam.history().count(), 0);
    // The countdown waits with back-off before it tries again.
    QVERIFY(viewerparts::tbMain(cam)->timerToolTip().startsWith("Timer: Retrying in"));
    press(cam, false);
  }

  // A stream the server drops is taken up again after the back-off.
  void droppedStreamReconnects() {
    QByteArray reply =
        "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n";
    for (int i = 0; i < 3; ++i)
      reply += "--b\r\nContent-Type: image/bmp\r\n\r\n" + bitmapOf(testPicture(i)) + "\r\n";
    reply += "--b\r\n";
    Srv server;
    server.enqueue(Srv::chunked(reply, {}));
    WebCam cam;
    cam.setUrl(server.hostPort() + "/live");
    cam.SetRefreshPeriod(0);
    QSignalSpy frames(&cam, &WebCam::LiveFrame);
    QSignalSpy errors(&cam, &WebCam::Error);
    viewerparts::holdBack(viewerparts::tmrRe(cam));  // the test ticks the back-off itself
    press(cam, true);
    cam.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 20000);
    QCOMPARE(errors[0][0].toString(), QStringLiteral("Stream ended"));
    QVERIFY(frames.size() >= 1);
    QCOMPARE(viewerparts::lbl(cam)->Tag(), QStringLiteral("  Error: Stream ended."));
    const int period = qMax(1, cam.RefreshPeriod());
    QCOMPARE(viewerparts::tbMain(cam)->timerToolTip(),
             QStringLiteral("Timer: Retrying in %1 sec(s)").arg(period * 2));
    // The ended stream shows nothing more; the new one may have shown its
    // frames by the time its connection is counted.
    const int before = int(frames.size());
    // The ticks stop once the fetch starts, as the countdown's timer does.
    for (int i = 0; i < period * 2; ++i) viewerparts::elapse(viewerparts::tmrRe(cam));
    QTRY_COMPARE_WITH_TIMEOUT(server.connections(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() > before, 10000);
    press(cam, false);
  }
};

QTEST_MAIN(TestWebCamLive)
#include "tst_webcamlive.moc"
