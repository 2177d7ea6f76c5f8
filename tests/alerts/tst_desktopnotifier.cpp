#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include "alerts/DesktopNotifier.h"
#include "support/NotificationService.h"
#include "support/ScenePictures.h"

namespace {

// The fields of the image-data hint. They start at values the test rejects, alpha true and sizes
// 0, so a hint that could not be read doesn't pass for a good one.
struct ImageData {
  int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
  bool alpha = true;
  QByteArray data;
};

ImageData imageOf(const QVariant& hint) {
  ImageData d;
  // A D-Bus structure without a registered Qt type arrives still packed in a QDBusArgument. The
  // fields must be taken out in the order they were sent, with alpha between stride and bits.
  const QDBusArgument arg = hint.value<QDBusArgument>();
  arg.beginStructure();
  arg >> d.width >> d.height >> d.stride >> d.alpha >> d.bits >> d.channels >> d.data;
  arg.endStructure();
  return d;
}

Alert changeAlert() {
  Alert a;
  a.kind = Alert::Kind::Change;
  a.camName = QStringLiteral("Harbour West");
  a.urlField = QStringLiteral("cam.example/harbour.jpg");
  a.when = QDateTime(QDate(2026, 6, 1), QTime(14, 5, 9));
  a.score = 0.06;
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // digits 123 would become part of the second \xff.
  a.pictureKey = QStringLiteral(
      "cam.example/harbour.jpg\xff\xff"
      "123");
  ScenePictures scene(QSize(640, 480));
  a.picture = scene.jpeg({});
  return a;
}

}  // namespace

class TestDesktopNotifier : public QObject {
  Q_OBJECT

  NotificationBus m_bus;

 private Q_SLOTS:
  void initTestCase() {
    const QString error = m_bus.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
  }

  void init() {
    m_bus.service.calls.clear();
    m_bus.service.hang = false;
  }

  void changeAlertReachesTheService() {
    DesktopNotifier notifier(m_bus.programBus);
    QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
    notifier.notify(changeAlert());
    // wait() counts only signals that come after it is called, so this also needs notify() to
    // return before it emits delivered.
    QVERIFY(delivered.wait(10000));
    QCOMPARE(m_bus.service.calls.size(), 1);
    const NotificationService::Call& call = m_bus.service.calls[0];
    QCOMPARE(call.app, QStringLiteral("Ovisto"));
    QCOMPARE(call.summary, QStringLiteral("Harbour West"));
    QCOMPARE(call.body, QStringLiteral("Change seen at 14:05:09"));
    QCOMPARE(call.replaces, 0U);
    // Actions travel as pairs of key and label, so a size of two means a single action.
    QVERIFY(call.actions.size() == 2 && call.actions[0] == QLatin1String("default"));
    QCOMPARE(call.timeout, -1);
    QVERIFY(call.hints.contains(QStringLiteral("image-data")));
    const ImageData image = imageOf(call.hints.value(QStringLiteral("image-data")));
    QCOMPARE(image.width, 128);
    QCOMPARE(image.height, 96);
    QVERIFY(!image.alpha);
    QCOMPARE(image.bits, 8);
    QCOMPARE(image.channels, 3);
    // A row may be padded beyond its 3 * 128 = 384 bytes, so the length of the data is checked
    // against the stride and not against the width.
    QVERIFY(image.stride >= 3 * 128);
    QCOMPARE(image.data.size(), image.stride * image.height);
  }

  void bodySaysWhatHappenedAndWhen_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("body");
    QTest::newRow("down") << int(Alert::Kind::Down)
                          << QStringLiteral("No picture since 14:05:09: Connection refused");
    QTest::newRow("back") << int(Alert::Kind::Back) << QStringLiteral("Back at 14:05:09");
  }

  void bodySaysWhatHappenedAndWhen() {
    QFETCH(int, kind);
    QFETCH(QString, body);
    Alert a = changeAlert();
    a.kind = Alert::Kind(kind);
    // Both rows get an error text, but only the Down body may show it. The cleared picture must
    // leave the image hint out altogether.
    a.error = QStringLiteral("Connection refused");
    a.picture.clear();
    DesktopNotifier notifier(m_bus.programBus);
    QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
    notifier.notify(a);
    QVERIFY(delivered.wait(10000));
    QCOMPARE(m_bus.service.calls.size(), 1);
    QCOMPARE(m_bus.service.calls[0].body, body);
    QVERIFY(!m_bus.service.calls[0].hints.contains(QStringLiteral("image-data")));
  }

  void defaultActionOpensTheAlertsPicture() {
    DesktopNotifier notifier(m_bus.programBus);
    QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
    QSignalSpy opened(&notifier, &DesktopNotifier::opened);
    Alert first = changeAlert();
    Alert second = changeAlert();
    second.camName = QStringLiteral("Bridge");
    second.urlField = QStringLiteral("bridge.example/now.jpg");
    notifier.notify(first);
    notifier.notify(second);
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, 10000);
    // The service numbers its notifications 101, 102: click the second, then
    // an action other than the default on the first.
    const auto action = [this](uint id, const char* key) {
      QDBusMessage signal = QDBusMessage::createSignal(
          QStringLiteral("/org/freedesktop/Notifications"),
          QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
      signal << id << QString::fromLatin1(key);
      QVERIFY(m_bus.serviceBus.send(signal));
    };
    // Both signals go out on one connection and D-Bus keeps their order. Once the click on 102 has
    // opened its alert, the one on 101 has been dealt with too, so a count of one shows it was
    // ignored.
    action(101, "other");
    action(102, "default");
    QVERIFY(opened.wait(10000));
    QCOMPARE(opened.size(), 1);
    const Alert shown = opened[0][0].value<Alert>();
    // first and second share a pictureKey; it is the urlField that tells them apart.
    QCOMPARE(shown.urlField, second.urlField);
    QCOMPARE(shown.pictureKey, second.pictureKey);
  }

  void hangingServiceTimesOutAfter2s() {
    m_bus.service.hang = true;
    DesktopNotifier notifier(m_bus.programBus);
    QSignalSpy undelivered(&notifier, &DesktopNotifier::undelivered);
    notifier.notify(changeAlert());
    // The call is on its way; nothing waited for it.
    QCOMPARE(notifier.pending(), 1);
    // The service has the call but doesn't answer it. No failure may be told yet at this point; it
    // comes once the notifier's own limit runs out, and takes the alert off the pending count.
    QTRY_COMPARE_WITH_TIMEOUT(m_bus.service.calls.size(), 1, 10000);
    QVERIFY(undelivered.isEmpty());
    QVERIFY(undelivered.wait(10000));
    QCOMPARE(undelivered[0][1].value<DesktopNotifier::Failure>(),
             DesktopNotifier::Failure::TimedOut);
    QCOMPARE(notifier.pending(), 0);
    QCOMPARE(DesktopNotifier::kCallLimitMs, 2000);
  }

  void noServiceHandsTheAlertBack() {
    QVERIFY(m_bus.setRegistered(false));
    DesktopNotifier notifier(m_bus.programBus);
    QSignalSpy undelivered(&notifier, &DesktopNotifier::undelivered);
    notifier.notify(changeAlert());
    QVERIFY(undelivered.wait(10000));
    QCOMPARE(undelivered[0][1].value<DesktopNotifier::Failure>(),
             DesktopNotifier::Failure::NoService);
    QCOMPARE(undelivered[0][0].value<Alert>().camName, QStringLiteral("Harbour West"));
    // init() doesn't register the service again, so this test has to put it back for the ones that
    // follow.
    QVERIFY(m_bus.setRegistered(true));
  }

  void noBusHandsTheAlertBack() {
    DesktopNotifier notifier(QDBusConnection(QStringLiteral("never connected")));
    QSignalSpy undelivered(&notifier, &DesktopNotifier::undelivered);
    notifier.notify(changeAlert());
    // Even with no connection at all the failure is not emitted from inside notify(); the caller
    // hears of it later, through the event loop.
    QVERIFY(undelivered.isEmpty());
    QVERIFY(undelivered.wait(10000));
    QCOMPARE(undelivered[0][1].value<DesktopNotifier::Failure>(), DesktopNotifier::Failure::NoBus);
  }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
