/*
 * Follows a picture from its arrival to the alert it raises: the signal, the desktop notification,
 * the line in the log and the mark on the picture. Some tests hand pictures straight to a
 * CamAlerts under a clock they set themselves, one fetches them from an nginx server through a
 * CamFeed, and one holds the decoder pool busy to show where the work is done. They share one
 * notification bus, started once, and a program folder emptied before each test. Settings go to
 * the center before cam() is called, because cam() gives null for a cam with no alert switched on.
 */
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "alerts/AlertCenter.h"
#include "alerts/CamAlerts.h"
#include "common/ProgramDir.h"
#include "feed/CamFeed.h"
#include "feed/DecoderPool.h"
#include "feed/FrameDecoder.h"
#include "support/NginxServer.h"
#include "support/NotificationService.h"
#include "support/ScenePictures.h"

class TestAlertCenter : public QObject {
  Q_OBJECT

  NotificationBus m_bus;
  const QString m_url = QStringLiteral("cam.example/harbour.jpg");

  // Switches on change alerts only. The address must equal the one later passed to cam(), or no
  // cam is watched.
  AlertSettings watched() const {
    AlertSettings s;
    s.urlField = m_url;
    s.onChange = true;
    return s;
  }

  // Twenty still pictures, then a person: the 21st raises the alert.
  void playPersonEntering(CamAlerts* cam) {
    ScenePictures scene;
    QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    // The cam reads its time through this, so setting now before each picture dates the picture.
    cam->setClock([&now] { return now; });
    for (int i = 0; i < 25; ++i) {
      ScenePictures::Look look;
      // The person stays for pictures 20 to 24, yet callers expect one alert, not five.
      if (i >= 20) look.blocks = {QRect(300, 250, 64, 176)};
      // One picture a second: number 20 has the key "key20" and the time 12:00:20, which the tests
      // look for.
      now = QDateTime(QDate(2026, 6, 1), QTime(12, 0)).addSecs(i);
      cam->picture(scene.jpeg(look), QStringLiteral("key%1").arg(i));
    }
  }

 private Q_SLOTS:
  void initTestCase() {
    const QString error = m_bus.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
  }

  void init() {
    QDir(programdir::path()).removeRecursively();
    // Called for its effect, as the result is dropped: a test may next write into the folder with
    // QFile, which makes no folders.
    programdir::path();
    // The service outlives each test, so its calls are cleared for the counts to start at zero.
    m_bus.service.calls.clear();
  }

  void changeIsLoggedNotifiedAndMarked() {
    // Declared before the center that is given its address, so it is destroyed after it.
    DesktopNotifier notifier(m_bus.programBus);
    AlertCenter center(&notifier);
    center.setSettings(watched());
    QSignalSpy alerted(&center, &AlertCenter::alerted);
    QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
    CamAlerts* cam = center.cam(m_url, QStringLiteral("Harbour"));
    QVERIFY(cam);
    // A second request gives the same object, so what it has learnt of the scene is kept.
    QCOMPARE(center.cam(m_url, QStringLiteral("Harbour")), cam);
    playPersonEntering(cam);
    QCOMPARE(alerted.size(), 1);
    // The alerted signal has come by now, but the notification goes over D-Bus and needs the event
    // loop.
    QVERIFY(delivered.wait(10000));
    QCOMPARE(m_bus.service.calls.size(), 1);
    QCOMPARE(m_bus.service.calls[0].summary, QStringLiteral("Harbour"));
    QCOMPARE(m_bus.service.calls[0].body, QStringLiteral("Change seen at 12:00:20"));
    QVERIFY(center.isAlertPicture(QStringLiteral("key20")));
    // The last still picture before the person must stay unmarked.
    QVERIFY(!center.isAlertPicture(QStringLiteral("key19")));
    QFile log(programdir::file(QStringLiteral("alerts.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray line = log.readAll();
    // Only the start of the score is checked, as its digits depend on the pictures; the single
    // newline shows that one alert wrote one line.
    QVERIFY2(line.startsWith("2026-06-01T12:00:20") && line.contains("\tHarbour\tchange\t0.") &&
                 line.endsWith("\r\n") && line.count('\n') == 1,
             line.constData());
  }

  // A followed feed's pictures go to the alerts of the cam it shows: here
  // nginx serves a still scene, then a person walks in.
  void followedFeedAlerts_data() {
    QTest::addColumn<QSize>("fit");
    // An invalid size stands for no fit, and the width check below is skipped for it.
    QTest::newRow("full size") << QSize();
    // A small wall tile: its picture is too narrow to judge, so the bytes are
    // reduced again off the user-interface thread.
    QTest::newRow("tiny view") << QSize(96, 72);
  }
  void followedFeedAlerts() {
    QFETCH(QSize, fit);
    NginxServer nginx;
    QVERIFY2(nginx.start(), qPrintable(nginx.error()));
    const QString url = nginx.hostPort() + QStringLiteral("/now.jpg");
    DesktopNotifier notifier(m_bus.programBus);
    AlertCenter center(&notifier);
    AlertSettings s = watched();
    s.urlField = url;
    center.setSettings(s);
    CamFeed feed;
    feed.setUrlField(url);
    // The loop waits for one picture signal per refresh, i + 1 after round i, so still pictures
    // must come through too.
    feed.setNewOnly(false);
    feed.setFit(fit);
    center.follow(&feed, [](const QString&) { return QStringLiteral("Harbour"); });
    QSignalSpy alerted(&center, &AlertCenter::alerted);
    QSignalSpy pictures(&feed, &CamFeed::picture);
    ScenePictures scene;
    for (int i = 0; i < 24; ++i) {
      ScenePictures::Look look;
      if (i >= 20) look.blocks = {QRect(300, 250, 64, 176)};
      QVERIFY(nginx.put(QStringLiteral("now.jpg"), scene.jpeg(look)));
      feed.refreshNow();
      QTRY_COMPARE_WITH_TIMEOUT(pictures.size(), i + 1, 20000);
      // Makes sure this row really tests the small-picture path; a wider picture could pass
      // without it.
      if (i == 0 && fit.isValid()) QVERIFY(pictures[0][0].value<FeedPicture>().image.width() < 160);
      // Wait for each picture's frame, so the scene is learnt from every one.
      decoderpool::shared().waitForDone();
      // waitForDone runs no events, so results the workers posted to this thread are delivered
      // here.
      QCoreApplication::processEvents();
      // Up to round 19 the count must be zero, so an alert on the still scene fails in the round
      // that raised it. From round 20 it must reach one and stay there.
      QTRY_COMPARE_WITH_TIMEOUT(alerted.size(), i < 20 ? 0 : 1, 10000);
    }
    const Alert a = alerted[0][0].value<Alert>();
    QCOMPARE(a.camName, QStringLiteral("Harbour"));
    QCOMPARE(a.urlField, url);
    QVERIFY(center.isAlertPicture(a.pictureKey));
    // The key begins with the host and path without the port, closed by the character 0xFF.
    QVERIFY(a.pictureKey.startsWith(QStringLiteral("127.0.0.1/now.jpg") + QChar(0xFF)));
  }

  // The frame of a picture too small to judge is made on the decoder pool:
  // with every worker of the pool busy, no alert can come, and the picture's
  // arrival does not wait for it.
  void smallPicturesFrameIsMadeOnTheDecoderPool() {
    DesktopNotifier notifier(m_bus.programBus);
    AlertCenter center(&notifier);
    center.setSettings(watched());
    CamAlerts* cam = center.cam(m_url, QStringLiteral("Harbour"));
    QVERIFY(cam);
    const QDateTime start(QDate(2026, 6, 1), QTime(12, 0));
    QDateTime now = start;
    cam->setClock([&now] { return now; });
    QSignalSpy alerted(&center, &AlertCenter::alerted);
    ScenePictures scene;
    const auto small = [&scene, &now](bool person) {
      ScenePictures::Look look;
      if (person) look.blocks = {QRect(300, 250, 64, 176)};
      FeedPicture p;
      p.encoded = scene.jpeg(look);
      // The image is cut down to 120 by 90 while the encoded bytes keep the full size, so a frame
      // fit to judge can be made from the bytes alone.
      p.image = FrameDecoder::decode(p.encoded, QSize(120, 90));
      p.address = QStringLiteral("cam.example/harbour.jpg");
      p.arrived = now.toUTC();
      return p;
    };
    for (int i = 0; i < 20; ++i) {
      now = start.addSecs(i);
      cam->take(small(false));
      // Each still picture is finished before the next, so all twenty are learnt before the pool
      // is blocked.
      decoderpool::shared().waitForDone();
      QCoreApplication::processEvents();
    }
    QCOMPARE(alerted.size(), 0);

    QThreadPool& pool = decoderpool::shared();
    QSemaphore started;
    QSemaphore gate;
    const int workers = pool.maxThreadCount();
    // A failed check returns from the test early; this then opens the gate, or the workers would
    // wait for ever. It is declared after the semaphores so that it runs before they are
    // destroyed.
    auto opened = qScopeGuard([&gate, workers] { gate.release(workers); });
    for (int i = 0; i < workers; ++i)
      pool.start([&started, &gate] {
        started.release();
        gate.acquire();
      });
    // Each blocker releases once as it begins, so with 4 workers 4 releases mean that no thread is
    // left for the frame.
    QVERIFY(started.tryAcquire(workers, 10000));
    now = start.addSecs(20);
    const FeedPicture person = small(true);
    cam->take(person);
    QCoreApplication::processEvents();
    // Only read here and compared after the gate is open, so a failure does not leave the pool
    // blocked.
    const int whileBusy = int(alerted.size());
    // The gate is released by hand next, and the guard must not do it a second time.
    opened.dismiss();
    gate.release(workers);
    QCOMPARE(whileBusy, 0);
    QTRY_COMPARE_WITH_TIMEOUT(alerted.size(), 1, 10000);
    const Alert a = alerted[0][0].value<Alert>();
    QCOMPARE(a.kind, Alert::Kind::Change);
    QCOMPARE(a.when, start.addSecs(20));
    QCOMPARE(a.pictureKey, person.key());
    QCOMPARE(a.picture, person.encoded);
    QVERIFY(center.isAlertPicture(person.key()));
  }

  void camWithoutAlertsIsNotWatched() {
    DesktopNotifier notifier(m_bus.programBus);
    AlertCenter center(&notifier);
    // Null both for a cam with no settings and, below, for one whose settings have change alerts
    // off.
    QVERIFY(!center.cam(m_url, QStringLiteral("Harbour")));
    AlertSettings s = watched();
    s.onChange = false;
    center.setSettings(s);
    QVERIFY(!center.cam(m_url, QStringLiteral("Harbour")));
  }

  void noServiceGivesTheAlertBack() {
    // Taken off the bus before the notifier is made, so the notification finds no one to take it.
    QVERIFY(m_bus.setRegistered(false));
    DesktopNotifier notifier(m_bus.programBus);
    AlertCenter center(&notifier);
    center.setSettings(watched());
    QSignalSpy undelivered(&center, &AlertCenter::undelivered);
    playPersonEntering(center.cam(m_url, QStringLiteral("Harbour")));
    QVERIFY(undelivered.wait(10000));
    QCOMPARE(undelivered[0][0].value<Alert>().camName, QStringLiteral("Harbour"));
    // The bus is shared, so the service is put back for the tests that follow.
    QVERIFY(m_bus.setRegistered(true));
  }

  void maskThatDoesNotLoadIsIgnoredWithAMessage() {
    QFile bad(programdir::file(alertmask::fileName(m_url)));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    // Closed so that the bytes are on disk before the center looks for the mask.
    bad.close();
    DesktopNotifier notifier(m_bus.programBus);
    AlertCenter center(&notifier);
    AlertSettings s = watched();
    s.useMask = true;
    center.setSettings(s);
    QSignalSpy messages(&center, &AlertCenter::message);
    QSignalSpy alerted(&center, &AlertCenter::alerted);
    CamAlerts* cam = center.cam(m_url, QStringLiteral("Harbour"));
    // The spy was made after setSettings, so this one message came from the call of cam().
    QCOMPARE(messages.size(), 1);
    QCOMPARE(
        messages[0][0].toString(),
        QStringLiteral("The mask of Harbour could not be read; the whole picture is watched."));
    playPersonEntering(cam);  // the whole picture is watched
    QCOMPARE(alerted.size(), 1);
  }
};

QTEST_MAIN(TestAlertCenter)
#include "tst_alertcenter.moc"
