/*
 * Shows a WallWindow and checks what its tiles do with real local servers: an nginx with two
 * pictures and a page, a port nobody listens on, a TCP server that never answers, and an RTSP
 * server. Each test builds its own wall, gives it cams, shows it, and waits for the tiles' feeds
 * to reach a picture or a failure. Layout, menus, drops and key presses are driven directly, with
 * message and input boxes answered by a script. The nginx server and its two picture addresses are
 * the state the tests share, set up once before the first of them.
 */
#include <QBuffer>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTcpServer>
#include <QtTest>

#include "camlist/CamDrag.h"
#include "support/NginxServer.h"
#include "support/RtspPeer.h"
#include "support/ScriptedDialogs.h"
#include "viewer/RefreshMenu.h"
#include "wall/TileFeed.h"
#include "wall/WallTile.h"
#include "wall/WallWindow.h"

namespace {

// A 1920x1080 picture with some detail, as a camera would send it.
QByteArray jpeg(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(30, 90, 160));
  QPainter painter(&image);
  // Stripes 20 pixels wide start every 40 pixels, so a 1920 wide picture gets 48 of them, the last
  // at x = 1880.
  for (int x = 0; x < size.width(); x += 40)
    painter.fillRect(x, 0, 20, size.height(), QColor(200, 160, 40));
  // Painting must be over before the image is encoded below.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 85);
  return bytes;
}

// Listening on port 0 lets the system pick a free port. The server is destroyed on return, which
// closes that port, so connecting to the number handed back is refused.
quint16 closedPort() {
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  return closed.serverPort();
}

// Plays a drag by sending the enter and drop events straight to the target, without the platform's
// drag machinery. sendEvent returns only after the target has handled the event, so the mime data
// can live on the stack.
void dropCams(QWidget* target, const camdrag::Cams& cams) {
  QMimeData data;
  data.setData(camdrag::mimeType(), camdrag::encode(cams));
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A target that refuses the enter would get no drop in a real drag, so none is sent. QVERIFY
  // returns from this helper only: the caller still runs its next line.
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

}  // namespace

class TestWallWindow : public QObject {
  Q_OBJECT

  NginxServer nginx;
  // Both addresses are host, port and path without a scheme. They are filled in by initTestCase,
  // so they are empty until it has run.
  QString camUrl;
  QString smallUrl;

  TileFeed* feed(WallWindow& wall, int i) { return wall.tiles().at(i)->feed(); }

 private Q_SLOTS:
  // Qt Test runs this once before the tests and skips them all if it fails. The page is served
  // like the pictures but holds no image, and gone.jpg is deliberately never put, which gives the
  // tests two different errors.
  void initTestCase() {
    QVERIFY2(nginx.start(), qPrintable(nginx.error()));
    QVERIFY(nginx.put("cam.jpg", jpeg(QSize(1920, 1080))));
    QVERIFY(nginx.put("small.jpg", jpeg(QSize(320, 240))));
    QVERIFY(nginx.put("page.html", "<html>no picture</html>"));
    camUrl = nginx.hostPort() + "/cam.jpg";
    smallUrl = nginx.hostPort() + "/small.jpg";
  }

  // Every tile watches on its own: good cams go live while broken ones show
  // their error and back off, without holding up the others.
  void tilesWatchOnTheirOwn() {
    WallWindow wall;
    wall.resize(960, 540);
    // With 30 s between fetches, a test that ends sooner sees one regular fetch per good tile, and
    // the back-off below has a known base.
    wall.setPeriod(30);
    const QString refused = QString("127.0.0.1:%1/x.jpg").arg(closedPort());
    // The checks below go by position: 0 and 1 are good, 2 refuses the connection, 3 is not found,
    // 4 is not a picture.
    wall.setCams({{"Big", camUrl},
                  {"Small", smallUrl},
                  {"Refused", refused},
                  {"Missing", nginx.hostPort() + "/gone.jpg"},
                  {"Page", nginx.hostPort() + "/page.html"}});
    QCOMPARE(wall.tiles().size(), 5);
    // The wall is not shown yet, so isVisible() would be false in any case. isHidden() tells
    // whether the hint itself was hidden.
    QVERIFY(wall.findChild<QWidget*>("lblWallHint")->isHidden());
    wall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wall));

    QTRY_VERIFY(!feed(wall, 0)->picture().isNull());
    QTRY_VERIFY(!feed(wall, 1)->picture().isNull());
    QTRY_COMPARE(feed(wall, 2)->phase(), tilestatus::Phase::Failed);
    QTRY_COMPARE(feed(wall, 3)->phase(), tilestatus::Phase::Failed);
    QTRY_COMPARE(feed(wall, 4)->phase(), tilestatus::Phase::Failed);

    // Decoded to the tile, not at 1920x1080.
    const QSize tile = wall.tiles().at(0)->size() * wall.devicePixelRatioF();
    // The picture is measured in device pixels, hence the tile's size times the pixel ratio above.
    const QSize decoded = feed(wall, 0)->picture().size();
    QVERIFY2(decoded.width() <= tile.width() && decoded.height() <= tile.height(),
             qPrintable(QString("%1x%2").arg(decoded.width()).arg(decoded.height())));
    QCOMPARE(feed(wall, 0)->phase(), tilestatus::Phase::Live);
    QCOMPARE(wall.tiles().at(0)->stateText(), QString("Live"));
    QCOMPARE(wall.tiles().at(0)->ageText(), QString("0 s ago"));
    // A small picture is scaled to its tile too, its shape kept.
    const QSize smallTile = wall.tiles().at(1)->size() * wall.devicePixelRatioF();
    // For example, 320x240 fitted into a 300x150 tile is bound by the height and becomes 200x150.
    QCOMPARE(feed(wall, 1)->picture().size(),
             QSize(320, 240).scaled(smallTile, Qt::KeepAspectRatio));

    QCOMPARE(feed(wall, 3)->error()->kind, FetchError::Kind::NotFound);
    QCOMPARE(feed(wall, 4)->error()->kind, FetchError::Kind::NotAPicture);
    QVERIFY(feed(wall, 2)->error().has_value());
    // One failure: the next try waits twice the period, and the tile says so.
    QTRY_VERIFY(feed(wall, 2)->secondsToNext() > 30);
    // Twice 30 is 60, and the countdown may already have run a little. Being above 30 rules out
    // the plain period, being at most 60 rules out a second doubling.
    QVERIFY(feed(wall, 2)->secondsToNext() <= 60);
    // Only the start of the text is compared, since the seconds after it count down.
    QVERIFY2(wall.tiles().at(2)->stateText().startsWith(fetchErrorText(*feed(wall, 2)->error()) +
                                                        " - retrying in "),
             qPrintable(wall.tiles().at(2)->stateText()));
    QVERIFY(feed(wall, 2)->picture().isNull());
  }

  // A server that accepts and then says nothing holds up only its own tile.
  void aSilentServerBlocksNoOtherTile() {
    // Nothing here takes the connection or writes to it, so the request stays unanswered for the
    // whole test.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    WallWindow wall;
    wall.setPeriod(30);
    wall.setCams(
        {{"Silent", QString("127.0.0.1:%1/x.jpg").arg(silent.serverPort())}, {"Small", smallUrl}});
    wall.show();
    // Makes sure the silent tile has really connected before the other one is judged. The wait
    // also runs the event loop, which the server needs to accept at all.
    QTRY_VERIFY(silent.hasPendingConnections());
    QTRY_VERIFY(!feed(wall, 1)->picture().isNull());
    QCOMPARE(feed(wall, 0)->phase(), tilestatus::Phase::Connecting);
    QCOMPARE(wall.tiles().at(0)->stateText(), QString("Connecting"));
    // There is no age to show before the first picture.
    QCOMPARE(wall.tiles().at(0)->ageText(), QString());
  }

  void countdownKeepsFetching() {
    WallWindow wall;
    wall.setPeriod(1);
    // The file is the same on every fetch, and the test waits for it to count as a refresh a
    // second time.
    wall.setNewOnly(false);
    wall.setCams({{"Small", smallUrl}});
    // Once live, a tile stays "Live" through its refreshes: no "Connecting"
    // flashing by each period.
    QStringList statesAfterFirst;
    connect(feed(wall, 0), &TileFeed::changed, this, [&] {
      // The first connect may well say "Connecting", so states are kept only from the first
      // picture on.
      if (feed(wall, 0)->refreshes() > 0) statesAfterFirst << wall.tiles().at(0)->stateText();
    });
    wall.show();
    QTRY_VERIFY_WITH_TIMEOUT(feed(wall, 0)->refreshes() >= 2, 10000);
    QVERIFY2(!statesAfterFirst.contains("Connecting"), qPrintable(statesAfterFirst.join(", ")));
    // Hidden, the wall stops watching.
    wall.hide();
    const int seen = feed(wall, 0)->refreshes();
    QCOMPARE(feed(wall, 0)->secondsToNext(), 0);
    QVERIFY(feed(wall, 0)->refreshes() <= seen + 1);
  }

  void gridReflowsWithTheWindow() {
    WallWindow wall;
    wall.resize(800, 600);
    // setCams takes the same address more than once: these three cams make three tiles. Drops, by
    // contrast, skip an address already on the wall.
    wall.setCams({{"a", smallUrl}, {"b", smallUrl}, {"c", smallUrl}});
    const int gap = WallWindow::kGap;
    // Three tiles make two columns and two rows. The second column and row take whatever the first
    // and the gap leave, so the tiles reach the window's edges. The layout is already done here,
    // before the wall is shown.
    QCOMPARE(wall.tiles().at(1)->geometry(), QRect(399 + gap, 0, 800 - 399 - gap, 299));
    QCOMPARE(wall.tiles().at(2)->geometry(), QRect(0, 299 + gap, 399, 600 - 299 - gap));
    wall.show();
    wall.resize(400, 200);
    // Half of 200 less the gap is 99. Once the window is shown its resize may arrive later, so
    // this one is waited for.
    QTRY_COMPARE(wall.tiles().at(2)->geometry().top(), 99 + gap);
    // Never more than 64 tiles.
    QList<WallCam> many;
    for (int i = 0; i < 70; ++i) many.append({QString::number(i), smallUrl});
    wall.setCams(many);
    QCOMPARE(wall.tiles().size(), WallWindow::kMaxTiles);
    QVERIFY(!wall.addCam({"one more", smallUrl}));
  }

  void tileMenuAndDoubleClick() {
    WallWindow wall;
    wall.resize(600, 400);
    wall.setPeriod(30);
    wall.setNewOnly(false);
    wall.setCams({{"Big", camUrl}, {"Small", smallUrl}, {"Other", smallUrl + "?2"}});
    wall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wall));
    QSignalSpy open(&wall, &WallWindow::openInViewer);

    WallTile* small = wall.tiles().at(1);
    // Finds a menu item by object name. QVERIFY cannot be used in a lambda that returns a value,
    // so a missing item ends the program with its name instead of returning null.
    const auto item = [small](const char* name) {
      auto* action = small->findChild<QAction*>(QLatin1String(name));
      if (!action) qFatal("the tile has no menu item named %s", name);
      return action;
    };
    auto* menu = small->findChild<QMenu*>(QStringLiteral("mnuTile"));
    QVERIFY(menu);
    QStringList items;
    for (const QAction* a : menu->actions())
      if (!a->isSeparator()) items << a->text();
    QCOMPARE(items, (QStringList{"Remove", "Refresh", "Open in Viewer", "Record"}));
    QVERIFY(item("mnuTileRecord")->isCheckable());

    item("mnuTileOpen")->trigger();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.at(0).at(0).toString(), smallUrl);
    // A different tile from the menu's, so the address proves which tile was opened.
    QTest::mouseDClick(wall.tiles().at(0), Qt::LeftButton);
    QCOMPARE(open.size(), 2);
    QCOMPARE(open.at(1).at(0).toString(), camUrl);

    // The first picture must be in before the refresh is asked for. The next regular fetch is 30 s
    // off, so the second refresh comes from the menu.
    QTRY_COMPARE(small->feed()->refreshes(), 1);
    item("mnuTileRefresh")->trigger();
    QTRY_COMPARE(small->feed()->refreshes(), 2);

    item("mnuTileRemove")->trigger();
    QCOMPARE(wall.tiles().size(), 2);
    QCOMPARE(wall.cams(), (QList<WallCam>{{"Big", camUrl}, {"Other", smallUrl + "?2"}}));
    // "Other" has moved up from index 2 into the second column: 600 / 2 + 1 = 301. After the
    // removal, small no longer stands for a tile of the wall and is not used again.
    QCOMPARE(wall.tiles().at(1)->geometry().left(), wall.width() / 2 + 1);
  }

  void camsDraggedInAreAdded() {
    WallWindow wall;
    wall.setPeriod(30);
    wall.show();
    QVERIFY(wall.findChild<QWidget*>("lblWallHint")->isVisible());
    dropCams(&wall, {{"Small", "http://" + smallUrl}, {"Big", camUrl}});
    QCOMPARE(wall.cams(), (QList<WallCam>{{"Small", smallUrl}, {"Big", camUrl}}));
    QVERIFY(wall.findChild<QWidget*>("lblWallHint")->isHidden());
    // A cam already on the wall is not added twice.
    dropCams(&wall, {{"Big", camUrl}, {"Other", smallUrl + "?3"}});
    // Two cams were there and two were dropped, but "Big" was known, so 3 remain.
    QCOMPARE(wall.cams().size(), 3);
    QTRY_VERIFY(!feed(wall, 2)->picture().isNull());
  }

  // A drop past the last tile says why, once, and keeps what is there.
  void aFullWallSaysSo() {
    ScriptedDialogs dialogs;
    WallWindow wall;
    QList<WallCam> many;
    for (int i = 0; i < 63; ++i)
      many.append({QString::number(i), smallUrl + "?n=" + QString::number(i)});
    wall.setCams(many);
    wall.show();
    // 63 cams leave one place. "fits" takes it, "a" and "b" are turned away, and the two of them
    // together give one message.
    dropCams(&wall, {{"fits", smallUrl + "?fits"}, {"a", smallUrl + "?a"}, {"b", smallUrl + "?b"}});
    QCOMPARE(wall.cams().size(), 64);
    QCOMPARE(wall.cams().last().name, QStringLiteral("fits"));
    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].text, QStringLiteral("The wall holds 64 cams."));
    dropCams(&wall, {{"fits", smallUrl + "?fits"}});  // already there: nothing to say
    QCOMPARE(dialogs.calls.size(), 1);
  }

  // Eight tiles of one server: never more than four of its fetches at once.
  void oneHostGetsFourFetchesAtATime() {
    WallWindow wall;
    wall.setPeriod(30);
    QList<WallCam> cams;
    for (int i = 0; i < 8; ++i)
      cams.append({QString::number(i), camUrl + "?" + QString::number(i)});
    wall.setCams(cams);
    int most = 0;
    int queued = 0;
    // Connected before the wall is shown, so the first fetches are counted too. The limiter is
    // read at each change of a tile, and the highest values are kept.
    for (WallTile* tile : wall.tiles())
      connect(tile->feed(), &TileFeed::changed, this, [&] {
        most = std::max(most, wall.limiter().running("127.0.0.1"));
        queued = std::max(queued, wall.limiter().waiting("127.0.0.1"));
      });
    wall.show();
    for (int i = 0; i < 8; ++i) QTRY_VERIFY(!feed(wall, i)->picture().isNull());
    // Exactly 4: eight tiles are enough to fill the limit, and the others have to queue.
    QCOMPARE(most, 4);
    QVERIFY(queued > 0);
    QCOMPARE(wall.limiter().running("127.0.0.1"), 0);
  }

  // RTSP cams are tiles like any other: a picture at the tile's size each
  // period, each stream one fetch of its host's four.
  void rtspTiles() {
    QString why;
    auto peer = RtspPeer::start(QStringLiteral("h264"), {"--size", "640x480"}, &why);
    QVERIFY2(peer, qPrintable(why));
    WallWindow wall;
    wall.resize(960, 540);
    wall.setPeriod(30);
    QList<WallCam> cams;
    for (int i = 0; i < 6; ++i)
      cams.append({QString::number(i), peer->url() + "?" + QString::number(i)});
    wall.setCams(cams);
    int most = 0;
    for (WallTile* tile : wall.tiles())
      connect(tile->feed(), &TileFeed::changed, this,
              [&] { most = std::max(most, wall.limiter().running("127.0.0.1")); });
    wall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wall));
    for (int i = 0; i < 6; ++i) QTRY_VERIFY_WITH_TIMEOUT(!feed(wall, i)->picture().isNull(), 30000);
    for (int i = 0; i < 6; ++i) {
      const QSize tile = wall.tiles().at(i)->size() * wall.devicePixelRatioF();
      QCOMPARE(feed(wall, i)->picture().size(), QSize(640, 480).scaled(tile, Qt::KeepAspectRatio));
      QCOMPARE(feed(wall, i)->phase(), tilestatus::Phase::Live);
    }
    // Only bounds are checked here, as the streams need not be seen opening four at a time.
    QVERIFY2(most >= 1 && most <= 4, qPrintable(QString::number(most)));
    // Each stream gives its turn back once it plays.
    QTRY_COMPARE(wall.limiter().running("127.0.0.1"), 0);
    QCOMPARE(wall.limiter().waiting("127.0.0.1"), 0);
  }

  // The wall's background offers the refresh periods, custom ones too.
  void periodMenu() {
    ScriptedDialogs dialogs;
    WallWindow wall;
    wall.setCams({{"a", smallUrl}, {"b", smallUrl + "?b"}});
    RefreshMenu* menu = wall.findChild<RefreshMenu*>("mnuWallPeriod");
    QVERIFY(menu);
    wall.setPeriod(15);
    QCOMPARE(menu->ticked(), 15);
    menu->item(5)->trigger();
    QCOMPARE(wall.period(), 5);
    for (WallTile* tile : wall.tiles()) QCOMPARE(tile->feed()->period(), 5);
    // The answer must be queued before the item is triggered, because the input box asks for it
    // during the trigger.
    dialogs.inputs.enqueue(QString("7"));
    menu->item(RefreshMenu::kCustom)->trigger();
    QCOMPARE(wall.period(), 7);
    // 7 is not one of the fixed periods, so the tick reads as the custom item, not as 7 the way 15
    // did above.
    QCOMPARE(menu->ticked(), int(RefreshMenu::kCustom));
    QCOMPARE(menu->item(RefreshMenu::kCustom)->text(), QString("7 sec(s)"));
    // A wrong answer is told and changes nothing.
    dialogs.inputs.enqueue(QString("soon"));
    menu->item(RefreshMenu::kCustom)->trigger();
    QCOMPARE(wall.period(), 7);
    QCOMPARE(dialogs.messages(), QStringList{"Must be a number!"});
    QCOMPARE(menu->item(RefreshMenu::kCustom)->text(), QString("7 sec(s)"));
  }

  void fullScreenAndBack() {
    WallWindow wall;
    wall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wall));
    QTest::keyClick(&wall, Qt::Key_F11);
    QVERIFY(wall.isFullScreen());
    QTest::keyClick(&wall, Qt::Key_Escape);
    QVERIFY(!wall.isFullScreen());
    // Escape only leaves full screen; on a normal window it must not switch back into it.
    QTest::keyClick(&wall, Qt::Key_Escape);
    QVERIFY(!wall.isFullScreen());
  }
};

// Supplies main() with a QApplication, which widgets need. The class is declared in a .cpp file,
// so its moc output has to be included below it.
QTEST_MAIN(TestWallWindow)
#include "tst_wallwindow.moc"
