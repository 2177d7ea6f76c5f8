#include <QCheckBox>
#include <QDBusMessage>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "alerts/AlertCenter.h"
#include "alerts/AlertDialog.h"
#include "app/AlertsHost.h"
#include "app/TrayMessages.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "support/MainWindowTest.h"
#include "support/NginxServer.h"
#include "support/NotificationService.h"
#include "support/ScenePictures.h"
#include "support/ViewerParts.h"
#include "viewer/TextStrip.h"

namespace {

enum class Tray { Platform, Shows, Refuses };

// A tray that notes what it was asked to show.
struct RecordedTray : TrayMessages {
  bool shows = true;
  QList<std::pair<QString, QString>> asked;
  bool showMessage(const QString& title, const QString& text) override {
    asked.append({title, text});
    return shows;
  }
};

}  // namespace

// The main window with change alerts on its viewer's cam, on a private
// session bus whose notification service is the test's.
class TestAlertsApp : public QObject {
  Q_OBJECT

  NotificationBus m_bus;
  NginxServer m_nginx;
  QString m_url;

  void putPicture(int i) {
    ScenePictures::Look look;
    if (i >= 20) look.blocks = {QRect(300, 250, 64, 176)};
    QVERIFY(m_nginx.put(QStringLiteral("harbour.jpg"), m_scene.jpeg(look)));
  }
  ScenePictures m_scene;

  void writeChangeOn() {
    IniFile prefs;
    AlertSettings s;
    s.urlField = m_url;
    s.onChange = true;
    alertstore::write(prefs, {s});
    QVERIFY(prefs.save(programdir::file(QStringLiteral("pref.ini"))));
  }

  // Twenty still pictures through the viewer, then two with a person.
  void showThePersonEntering(MainWindow& window) {
    QSignalSpy images(window.cam(), &WebCam::ImageChange);
    window.cam()->setUrl(m_url);
    // nginx dates the file by the second; each picture counts as new.
    window.cam()->setNewOnly(false);
    for (int i = 0; i < 22; ++i) {
      putPicture(i);
      window.cam()->Refresh();
      QTRY_COMPARE_WITH_TIMEOUT(images.size(), i + 1, 20000);
    }
  }

 private Q_SLOTS:
  void initTestCase() {
    const QString error = m_bus.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Read by the program's first use of the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.session.address().toUtf8());
    QVERIFY2(m_nginx.start(), qPrintable(m_nginx.error()));
    m_url = m_nginx.hostPort() + QStringLiteral("/harbour.jpg");
  }

  void init() {
    QDir(programdir::path()).removeRecursively();
    programdir::path();
    m_bus.service.calls.clear();
  }

  void alertReachesTheDesktopAndItsActionOpensTheCam() {
    writeChangeOn();
    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    QSignalSpy alerted(window->alerts(), &AlertCenter::alerted);
    showThePersonEntering(*window);
    QCOMPARE(alerted.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_bus.service.calls.size(), 1, 10000);
    const NotificationService::Call call = m_bus.service.calls[0];
    QVERIFY(call.body.startsWith(QLatin1String("Change seen at ")));
    QVERIFY(call.hints.contains(QStringLiteral("image-data")));
    QVERIFY(call.actions.contains(QStringLiteral("default")));

    // The user looks at another cam, then clicks the notification.
    window->cam()->setUrl(QStringLiteral("127.0.0.1:1/other.jpg"));
    QDBusMessage click = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    click << call.id << QStringLiteral("default");
    QVERIFY(m_bus.serviceBus.send(click));
    QTRY_COMPARE_WITH_TIMEOUT(window->cam()->Url(), m_url, 10000);
  }

  // No notification service on the bus: the alert goes to the tray's balloon,
  // and with no tray (the offscreen platform has none, nor has a tray that
  // cannot show messages) to the viewer's status line.
  void noServiceTellsTheTrayElseTheStatusLine_data() {
    QTest::addColumn<int>("tray");
    QTest::newRow("the platform's own tray (none)") << int(Tray::Platform);
    QTest::newRow("a tray that shows it") << int(Tray::Shows);
    QTest::newRow("a tray that cannot") << int(Tray::Refuses);
  }

  void noServiceTellsTheTrayElseTheStatusLine() {
    QFETCH(int, tray);
    QVERIFY(m_bus.setRegistered(false));
    const auto reRegister = qScopeGuard([this] { m_bus.setRegistered(true); });
    writeChangeOn();
    // Made first, so it outlives the window that holds it.
    RecordedTray recorded;
    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    recorded.shows = Tray(tray) == Tray::Shows;
    if (Tray(tray) != Tray::Platform) {
      auto* host = window->findChild<AlertsHost*>(QStringLiteral("alertsHost"));
      QVERIFY(host);
      host->setTrayMessages(&recorded);
    }
    QSignalSpy undelivered(window->alerts(), &AlertCenter::undelivered);
    // The status line as the window's own handler of the signal left it.
    QString told;
    connect(window->alerts(), &AlertCenter::undelivered, this,
            [&told, &window] { told = viewerparts::lbl(*window->cam())->Tag(); });
    showThePersonEntering(*window);
    QTRY_COMPARE_WITH_TIMEOUT(undelivered.size(), 1, 10000);
    const QString name = undelivered[0][0].value<Alert>().camName;
    QVERIFY(!name.isEmpty());
    QVERIFY(m_bus.service.calls.isEmpty());
    if (Tray(tray) != Tray::Platform) QCOMPARE(recorded.asked.size(), 1);
    if (Tray(tray) == Tray::Shows) {
      QCOMPARE(recorded.asked[0].first, name);
      QVERIFY2(recorded.asked[0].second.startsWith(QStringLiteral("Change seen at ")),
               qPrintable(recorded.asked[0].second));
      QVERIFY2(!told.contains(QLatin1String("Change seen at ")), qPrintable(told));
      return;
    }
    QVERIFY2(told.startsWith(QStringLiteral("  ") + name + QStringLiteral(": Change seen at ")),
             qPrintable(told));
    QVERIFY(viewerparts::lbl(*window->cam())->isVisible());
  }

  void alertsMenuStoresTheCamsSettings() {
    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    window->cam()->setUrl(m_url);
    menuAction(*window, "mnuOptAlerts")->trigger();
    auto* dialog = window->findChild<AlertDialog*>(QStringLiteral("frmAlerts"));
    QVERIFY(dialog);
    dialog->findChild<QCheckBox*>(QStringLiteral("chkChange"))->setChecked(true);
    dialog->findChild<QCheckBox*>(QStringLiteral("chkDown"))->setChecked(true);
    dialog->accept();
    const QList<AlertSettings> stored =
        alertstore::read(IniFile::load(programdir::file(QStringLiteral("pref.ini"))));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].urlField, m_url);
    QVERIFY(stored[0].onChange);
    QVERIFY(stored[0].onDown);
    QCOMPARE(window->alerts()->settingsFor(m_url), stored[0]);
  }
};

QTEST_MAIN(TestAlertsApp)
#include "tst_alertsapp.moc"
