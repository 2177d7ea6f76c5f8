/*
 * Feeds pictures to the alerts of one cam and follows the result to the wall, where two tiles
 * share one AlertCenter. The tile and the CamAlerts meet through the same URL field, so only the
 * first tile may be flagged. The notifier gets a bus connection that was never opened, which keeps
 * the test off the desktop.
 */
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include "alerts/AlertCenter.h"
#include "alerts/CamAlerts.h"
#include "support/ScenePictures.h"
#include "wall/TileFeed.h"
#include "wall/WallTile.h"
#include "wall/WallWindow.h"

// A change alert of a cam on the wall flags its tile, and only its tile.
class TestWallAlerts : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void alertingTileGetsItsBorderFor10s() {
    DesktopNotifier notifier(QDBusConnection(QStringLiteral("no bus here")));
    AlertCenter center(&notifier);
    AlertSettings s;
    s.urlField = QStringLiteral("127.0.0.1:1/harbour.jpg");
    s.onChange = true;
    center.setSettings(s);
    WallWindow wall;
    wall.setCams({{QStringLiteral("Harbour"), s.urlField},
                  {QStringLiteral("Bridge"), QStringLiteral("127.0.0.1:1/bridge.jpg")}});
    wall.setAlerts(&center);
    QCOMPARE(wall.tiles().size(), 2);
    QSignalSpy alerted(&center, &AlertCenter::alerted);
    CamAlerts* cam = center.cam(s.urlField, QStringLiteral("Harbour"));
    ScenePictures scene;
    // Twenty like pictures come first; the last, i == 20, adds a block and is the one change that
    // may alert.
    for (int i = 0; i < 21; ++i) {
      ScenePictures::Look look;
      if (i == 20) look.blocks = {QRect(300, 250, 64, 176)};
      cam->picture(scene.jpeg(look), QString());
    }
    QCOMPARE(alerted.size(), 1);
    QVERIFY(wall.tiles()[0]->alerting());
    QVERIFY(!wall.tiles()[1]->alerting());
    QCOMPARE(WallTile::kAlertBorderMs, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!wall.tiles()[0]->alerting(), 20000);
  }
};

QTEST_MAIN(TestWallAlerts)
#include "tst_wallalerts.moc"
