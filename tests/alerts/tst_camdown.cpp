/*
 * Tests how a cam that stops answering is reported as down, and later as back. The first test
 * drives DownWatch alone with made-up times. The second puts a CamAlerts on a CamFeed that fetches
 * from a real nginx, which is stopped and started again; the third calls CamAlerts directly with
 * down alerts left at their default. Time comes from m_now, so no test waits for the minutes to
 * pass: fetchAt moves the clock first and fetches afterwards.
 */
#include <QSignalSpy>
#include <QTest>

#include "alerts/CamAlerts.h"
#include "feed/CamFeed.h"
#include "support/NginxServer.h"
#include "support/ScenePictures.h"

class TestCamDown : public QObject {
  Q_OBJECT

  QDateTime m_now = QDateTime(QDate(2026, 6, 1), QTime(9, 0));

  AlertSettings downOn(const QString& urlField) {
    AlertSettings s;
    s.urlField = urlField;
    s.onDown = true;
    return s;
  }

 private Q_SLOTS:
  void downBetweenFetches_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("silentSeconds");
    QTest::addColumn<bool>("down");
    QTest::newRow("default, 4:59") << 5 << 299 << false;
    QTest::newRow("default, 5:00") << 5 << 300 << true;
    QTest::newRow("10 min, 9:59") << 10 << 599 << false;
    QTest::newRow("10 min, 10:00") << 10 << 600 << true;
  }

  // silentSeconds counts from the first failure, and later ones don't restart it. In the 4:59 row
  // the failures fall at 0 and 298 s and check() at 299 s is empty; in the 5:00 row they fall at 0
  // and 299 s and check() at 300 s has a value.
  void downBetweenFetches() {
    QFETCH(int, minutes);
    QFETCH(int, silentSeconds);
    QFETCH(bool, down);
    DownWatch watch(minutes);
    QVERIFY(!watch.failed(m_now, QStringLiteral("Connection refused")));
    QVERIFY(!watch.failed(m_now.addSecs(silentSeconds - 1), QStringLiteral("Timed out")));
    QCOMPARE(watch.check(m_now.addSecs(silentSeconds)).has_value(), down);
    QCOMPARE(watch.lastError(), QStringLiteral("Timed out"));
    QCOMPARE(watch.failingSince(), m_now);
    QVERIFY(!watch.check(m_now.addSecs(silentSeconds)));  // told once
    // Back follows only a Down that was told, so the rows just under the limit get no event here,
    // though the state is Up afterwards in either case.
    QCOMPARE(watch.picture(m_now.addSecs(silentSeconds)) == DownWatch::Event::Back, down);
    QCOMPARE(watch.state(), DownWatch::State::Up);
    QVERIFY(!watch.picture(m_now.addSecs(silentSeconds + 62)));
  }

  // nginx stopped and started again under a cam with down alerts on.
  void downAndBackAgainstNginx() {
    NginxServer nginx;
    QVERIFY2(nginx.start(), qPrintable(nginx.error()));
    ScenePictures scene;
    QVERIFY(nginx.put(QStringLiteral("now.jpg"), scene.jpeg({})));
    const QString url = nginx.hostPort() + QStringLiteral("/now.jpg");

    CamAlerts cam(QStringLiteral("Harbour"), downOn(url));
    cam.setClock([this] { return m_now; });
    QList<Alert> alerts;
    connect(&cam, &CamAlerts::alert, this, [&alerts](const Alert& a) { alerts.append(a); });
    CamFeed feed;
    feed.setUrlField(url);
    feed.setNewOnly(false);
    cam.watch(&feed);
    QSignalSpy pictures(&feed, &CamFeed::picture);
    QSignalSpy failures(&feed, &CamFeed::failed);
    const auto fetchAt = [&](int secondsFromStart) {
      // Counted from the fixed start because each call overwrites m_now; adding to m_now would
      // pile the offsets up.
      m_now = QDateTime(QDate(2026, 6, 1), QTime(9, 0)).addSecs(secondsFromStart);
      const qsizetype before = pictures.size() + failures.size();
      feed.refreshNow();
      QTRY_VERIFY_WITH_TIMEOUT(pictures.size() + failures.size() > before, 20000);
    };

    fetchAt(0);
    QVERIFY(alerts.isEmpty());
    nginx.stop();
    fetchAt(10);
    fetchAt(150);
    // The first failure was at 10 s, so this is 299 s into the outage, one second short of the
    // limit.
    fetchAt(309);
    QVERIFY(alerts.isEmpty());
    fetchAt(310);  // five minutes after the first failure
    QCOMPARE(alerts.size(), 1);
    const Alert down = alerts[0];
    QCOMPARE(down.kind, Alert::Kind::Down);
    QCOMPARE(down.camName, QStringLiteral("Harbour"));
    QCOMPARE(down.urlField, url);
    QCOMPARE(down.since, QDateTime(QDate(2026, 6, 1), QTime(9, 0, 10)));
    QCOMPARE(down.when, QDateTime(QDate(2026, 6, 1), QTime(9, 5, 10)));
    QVERIFY2(down.error.contains(QLatin1String("refused"), Qt::CaseInsensitive),
             qPrintable(down.error));
    fetchAt(400);
    fetchAt(4000);
    QCOMPARE(alerts.size(), 1);

    QVERIFY2(nginx.start(), qPrintable(nginx.error()));
    fetchAt(4010);
    QCOMPARE(alerts.size(), 2);
    QCOMPARE(alerts[1].kind, Alert::Kind::Back);
    QCOMPARE(alerts[1].when, QDateTime(QDate(2026, 6, 1), QTime(10, 6, 50)));
    QVERIFY(alerts[1].picture.startsWith("\xff\xd8"));
    fetchAt(4020);
    QCOMPARE(alerts.size(), 2);
  }

  // An hour of failures and then a picture must raise neither Down nor Back while onDown is not
  // set.
  void downAlertsOffByDefault() {
    AlertSettings s;
    s.urlField = QStringLiteral("127.0.0.1:1/now.jpg");
    CamAlerts cam(QStringLiteral("Harbour"), s);
    cam.setClock([this] { return m_now; });
    QSignalSpy alerts(&cam, &CamAlerts::alert);
    cam.failed(QStringLiteral("Connection refused"));
    m_now = m_now.addSecs(3600);
    cam.failed(QStringLiteral("Connection refused"));
    cam.picture(ScenePictures().jpeg({}), QString());
    QCOMPARE(alerts.size(), 0);
  }
};

QTEST_GUILESS_MAIN(TestCamDown)
#include "tst_camdown.moc"
