// The viewer on an rtsp:// field, against GStreamer's rtsp-server: Refresh
// shows one picture and keeps it; with the Timer pressed the stream plays with
// its rate on the status line and the history takes a picture a period.
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "common/PasswordStore.h"
#include "support/RtspPeer.h"
#include "support/ScriptedDialogs.h"
#include "support/ViewerParts.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

class TestWebCamRtsp : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void refreshShowsOnePicture() {
    QString why;
    auto peer = RtspPeer::start(QStringLiteral("h264"), {}, &why);
    QVERIFY2(peer, qPrintable(why));
    WebCam cam;
    cam.resize(640, 480);
    cam.show();
    QSignalSpy done(&cam, &WebCam::Done);
    QSignalSpy changes(&cam, &WebCam::ImageChange);
    cam.setUrl(peer->url());
    cam.Refresh();
    QVERIFY(done.wait(20000));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().at(1).toString(), peer->url());
    QCOMPARE(cam.history().count(), 1);
    QVERIFY(!cam.fetching());
  }

  // A user@ stream the store knows nothing of asks through the login dialog;
  // the password reaches the stream and the store, never the field or the status.
  void loginThroughTheDialog() {
    QString why;
    auto peer =
        RtspPeer::start(QStringLiteral("h264"), {"--user", "viewer", "--password", "s3cr3t"}, &why);
    QVERIFY2(peer, qPrintable(why));
    MemoryPasswordStore store;
    Passwords passwords(&store);
    Passwords::setInstance(&passwords);
    const auto restore = qScopeGuard([] { Passwords::setInstance(nullptr); });
    ScriptedDialogs dialogs;
    dialogs.logins.enqueue(Dialogs::Login{"viewer", "s3cr3t", true});
    WebCam cam;
    cam.resize(640, 480);
    cam.show();
    QStringList statuses;
    connect(viewerparts::lbl(cam), &TextStrip::Printed, this,
            [&](const QString& t) { statuses.append(t); });
    QSignalSpy done(&cam, &WebCam::Done);
    QSignalSpy errors(&cam, &WebCam::Error);
    cam.setUrl(peer->url(QStringLiteral("viewer")));
    cam.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty() || !errors.isEmpty(), 30000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    QCOMPARE(dialogs.loginPrompts.size(), 1);
    QCOMPARE(dialogs.loginPrompts[0].user, QStringLiteral("viewer"));
    QCOMPARE(cam.history().count(), 1);
    QCOMPARE(store.secrets.value("rtsp://viewer@127.0.0.1:" + QString::number(peer->port())),
             QStringLiteral("s3cr3t"));
    QCOMPARE(cam.Url(), peer->url(QStringLiteral("viewer")));
    for (const QString& status : statuses) QVERIFY(!status.contains(QLatin1String("s3cr3t")));
  }

  // A stream in an unknown format: the status says so, its tooltip names the
  // codec, and the next fetch starts with a clean tooltip.
  void unknownCodecNamedOnTheTooltip() {
    QString why;
    auto peer = RtspPeer::start(QStringLiteral("unknown"), {}, &why);
    QVERIFY2(peer, qPrintable(why));
    auto good = RtspPeer::start(QStringLiteral("h264"), {}, &why);
    QVERIFY2(good, qPrintable(why));
    WebCam cam;
    cam.resize(640, 480);
    cam.show();
    QStringList statuses;
    connect(viewerparts::lbl(cam), &TextStrip::Printed, this,
            [&](const QString& t) { statuses.append(t); });
    QSignalSpy errors(&cam, &WebCam::Error);
    cam.setUrl(peer->url());
    cam.Refresh();
    QVERIFY(errors.wait(20000));
    QCOMPARE(statuses.last(), QStringLiteral("  Error: Not a picture."));
    QCOMPARE(viewerparts::lbl(cam)->toolTip(), QStringLiteral("X-GST"));
    QSignalSpy done(&cam, &WebCam::Done);
    cam.setUrl(good->url());
    cam.Refresh();
    QVERIFY(done.wait(20000));
    QVERIFY(viewerparts::lbl(cam)->toolTip().isEmpty());
  }

  void timerPlaysLive() {
    QString why;
    auto peer = RtspPeer::start(QStringLiteral("mjpeg"), {}, &why);
    QVERIFY2(peer, qPrintable(why));
    WebCam cam;
    cam.resize(640, 480);
    cam.show();
    QStringList statuses;
    connect(viewerparts::lbl(cam), &TextStrip::Printed, this,
            [&](const QString& t) { statuses.append(t); });
    QSignalSpy frames(&cam, &WebCam::LiveFrame);
    cam.setUrl(peer->url());
    viewerparts::setWatching(cam, true);
    cam.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 60, 20000);
    // 60 frames, and a sample per period (a second at least), not every frame.
    QVERIFY(cam.history().count() >= 1);
    QVERIFY(cam.history().count() <= 3);
    QVERIFY(std::any_of(statuses.begin(), statuses.end(), [](const QString& s) {
      return s.startsWith(QLatin1String("  Live ")) && s.endsWith(QLatin1String(" fps"));
    }));
    // No rate is shown before there is one.
    QVERIFY(!statuses.contains(QStringLiteral("  Live 0.0 fps")));
    viewerparts::setWatching(cam, false);
  }
};

QTEST_MAIN(TestWebCamRtsp)
#include "tst_webcamrtsp.moc"
