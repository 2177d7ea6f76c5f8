/*
 * Checks the parts of the wall that need no window: the grid's geometry, the limit on fetches per
 * host, the texts on a tile and the wall's section of the ini file. Most tests are tables of input
 * and expected result. The limiter tests instead record the order in which start callbacks run,
 * since a release may start the next request in line from within itself. The ini tests read
 * sections with missing or broken values, then write one and read it back.
 */
#include <QtTest>

#include "common/IniFile.h"
#include "wall/HostLimiter.h"
#include "wall/TileStatus.h"
#include "wall/WallGrid.h"
#include "wall/WallPrefs.h"

using Cams = QList<WallCam>;

class TestWallCore : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The shapes follow the square root rounded up for the columns, then as many rows as the tiles
  // need: 5 tiles give 3 columns and 2 rows, 17 give 5 and 4.
  void gridShape_data() {
    QTest::addColumn<int>("tiles");
    QTest::addColumn<QSize>("shape");
    QTest::newRow("none") << 0 << QSize(0, 0);
    QTest::newRow("one") << 1 << QSize(1, 1);
    QTest::newRow("two side by side") << 2 << QSize(2, 1);
    QTest::newRow("three") << 3 << QSize(2, 2);
    QTest::newRow("four") << 4 << QSize(2, 2);
    QTest::newRow("five") << 5 << QSize(3, 2);
    QTest::newRow("seven") << 7 << QSize(3, 3);
    QTest::newRow("sixteen") << 16 << QSize(4, 4);
    QTest::newRow("seventeen") << 17 << QSize(5, 4);
    QTest::newRow("sixty-four") << 64 << QSize(8, 8);
  }
  void gridShape() {
    QFETCH(int, tiles);
    QTEST(wallgrid::shape(tiles), "shape");
  }

  void cellsCoverTheAreaAndReflow() {
    // The gap comes off before the division: (1000 - 2) / 2 = 499 wide, so the second column
    // starts at 499 + 2 = 501. Likewise (600 - 2) / 2 = 299 high, with the second row at 301.
    const QList<QRect> four = wallgrid::cells(4, QSize(1000, 600), 2);
    QCOMPARE(four, (QList<QRect>{QRect(0, 0, 499, 299), QRect(501, 0, 499, 299),
                                 QRect(0, 301, 499, 299), QRect(501, 301, 499, 299)}));
    // Three tiles leave the last cell of the grid empty; an odd size goes to the last column.
    const QList<QRect> three = wallgrid::cells(3, QSize(1001, 601), 0);
    // The last row takes the spare pixel of the height too: 601 splits into 300 and 301.
    QCOMPARE(three, (QList<QRect>{QRect(0, 0, 500, 300), QRect(500, 0, 501, 300),
                                  QRect(0, 300, 500, 301)}));
    // Another size, the same tiles: laid out again for it.
    QCOMPARE(wallgrid::cells(4, QSize(400, 400), 0).last(), QRect(200, 200, 200, 200));
    // A default QSize is invalid, and yields no cells rather than negative ones.
    QVERIFY(wallgrid::cells(4, QSize(), 2).isEmpty());
  }

  void picturesKeepTheirShape_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("cell");
    QTest::addColumn<QRect>("fitted");
    // 400 * 1080 / 1920 = 225 high, and the 175 left over puts the top at 87, rounded down. The
    // cell's own x of 100 is kept.
    QTest::newRow("wide in a square")
        << QSize(1920, 1080) << QRect(100, 0, 400, 400) << QRect(100, 87, 400, 225);
    // Here the height limits: 270 * 300 / 600 = 135 wide, centred at (480 - 135) / 2 = 172.
    QTest::newRow("tall in a wide cell")
        << QSize(300, 600) << QRect(0, 0, 480, 270) << QRect(172, 0, 135, 270);
    QTest::newRow("same shape") << QSize(960, 540) << QRect(0, 0, 480, 270)
                                << QRect(0, 0, 480, 270);
    // Without a picture there is no shape to keep, so the whole cell is used.
    QTest::newRow("no picture") << QSize() << QRect(0, 0, 480, 270) << QRect(0, 0, 480, 270);
  }
  void picturesKeepTheirShape() {
    QFETCH(QSize, picture);
    QFETCH(QRect, cell);
    QTEST(wallgrid::fitted(picture, cell), "fitted");
  }

  void limiterRunsFourPerHost() {
    HostLimiter limiter;
    QList<int> started;
    QList<HostLimiter::Ticket> tickets;
    // Requests 0 to 4 go to one host and the fifth of them has to wait; number 5 goes to another
    // host and starts at once. The spellings differ in case on purpose, as the limiter counts them
    // as one host.
    for (int i = 0; i < 6; ++i)
      tickets << limiter.request(i < 5 ? "Cam.Example" : "other.example",
                                 [&started, i](HostLimiter::Ticket) { started << i; });
    QCOMPARE(started, (QList<int>{0, 1, 2, 3, 5}));
    QCOMPARE(limiter.running("cam.example"), 4);
    QCOMPARE(limiter.waiting("CAM.EXAMPLE"), 1);
    // This ticket is not kept, so request 6 still holds its place at the end; that is why only the
    // other host is checked for zero there.
    limiter.request("cam.example", [&started](HostLimiter::Ticket) { started << 6; });
    // A place that frees goes to the first in line.
    limiter.release(tickets[2]);
    QCOMPARE(started, (QList<int>{0, 1, 2, 3, 5, 4}));
    QCOMPARE(limiter.running("cam.example"), 4);
    QCOMPARE(limiter.waiting("cam.example"), 1);
    // Releasing twice, or a ticket never given, changes nothing.
    limiter.release(tickets[2]);
    limiter.release(9999);
    QCOMPARE(limiter.running("cam.example"), 4);
    // A waiting ticket withdrawn gives up its turn.
    limiter.release(tickets[4]);  // running: frees a place for 6
    QCOMPARE(started.last(), 6);
    QCOMPARE(limiter.waiting("cam.example"), 0);
    // Tickets 2 and 4 have been released already, which must do no harm here.
    for (HostLimiter::Ticket t : tickets) limiter.release(t);
    QCOMPARE(limiter.running("other.example"), 0);
  }

  void limiterCopesWithStartsThatEndAtOnce() {
    HostLimiter limiter(1);
    QList<HostLimiter::Ticket> ran;
    // Each start ends its own fetch at once, which starts the next one in line.
    std::function<void(HostLimiter::Ticket)> endAtOnce = [&](HostLimiter::Ticket t) {
      ran << t;
      limiter.release(t);
    };
    // Takes the only place, so that a and b have to queue.
    const HostLimiter::Ticket blocker =
        limiter.request("h", [&ran](HostLimiter::Ticket t) { ran << t; });
    const HostLimiter::Ticket a = limiter.request("h", endAtOnce);
    const HostLimiter::Ticket b = limiter.request("h", endAtOnce);
    QCOMPARE(ran, QList<HostLimiter::Ticket>{blocker});
    // The calls nest: this release starts a, whose callback releases a and so starts b, before the
    // outer release returns. The limiter's counts and queue must hold up while they change
    // underneath it.
    limiter.release(blocker);
    QCOMPARE(ran, (QList<HostLimiter::Ticket>{blocker, a, b}));
    QCOMPARE(limiter.running("h"), 0);
    QCOMPARE(limiter.waiting("h"), 0);
  }

  // The phase travels as a plain int and is cast back in the test.
  void tileTexts_data() {
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("retryIn");
    QTest::addColumn<QString>("text");
    using P = tilestatus::Phase;
    QTest::newRow("waiting") << int(P::Waiting) << "" << 0 << "Waiting";
    QTest::newRow("connecting") << int(P::Connecting) << "" << 0 << "Connecting";
    QTest::newRow("live") << int(P::Live) << "" << 0 << "Live";
    QTest::newRow("failed") << int(P::Failed) << "Timed out" << 8 << "Timed out - retrying in 8 s";
    // An empty error text falls back to "Error", so the line never starts with the dash.
    QTest::newRow("failed without words") << int(P::Failed) << "" << 2 << "Error - retrying in 2 s";
  }
  void tileTexts() {
    QFETCH(int, phase);
    QFETCH(QString, error);
    QFETCH(int, retryIn);
    QTEST(tilestatus::state(tilestatus::Phase(phase), error, retryIn), "text");
  }

  void ages_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // A negative age means that there is no picture yet, and gives no text.
    QTest::newRow("no picture") << qint64(-1) << "";
    QTest::newRow("just now") << qint64(0) << "0 s ago";
    QTest::newRow("twelve seconds") << qint64(12) << "12 s ago";
    QTest::newRow("a minute") << qint64(60) << "1 min ago";
    // Units are rounded down: 3599 s is still 59 min, and 7300 s is 2 h.
    QTest::newRow("59 minutes") << qint64(3599) << "59 min ago";
    QTest::newRow("two hours") << qint64(7300) << "2 h ago";
  }
  void ages() {
    QFETCH(qint64, seconds);
    QTEST(tilestatus::age(seconds), "text");
  }

  void wallSectionLoadsWhatItCan_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("period");  // 0: none
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("whole") << QByteArray(
                                  "OPEN=True\r\nPERIOD=5\r\nCOUNT=2\r\nURL0=a/1\r\nURL1=b/2\r\n")
                           << true << 5 << QStringList{"a/1", "b/2"};
    QTest::newRow("unknown cams dropped")
        << QByteArray("OPEN=True\r\nCOUNT=3\r\nURL0=a/1\r\nURL1=nobody/x\r\nURL2=b/2\r\n") << true
        << 0 << QStringList{"a/1", "b/2"};
    // URL2 is missing, so URL3 is never reached.
    QTest::newRow("broken count reads on to the first gap")
        << QByteArray("COUNT=many\r\nURL0=a/1\r\nURL1=b/2\r\nURL3=c/3\r\n") << false << 0
        << QStringList{"a/1", "b/2"};
    // A readable count makes gaps harmless: URL1 is skipped and URL2 still loads.
    QTest::newRow("count larger than the entries")
        << QByteArray("COUNT=999999\r\nURL0=a/1\r\nURL2=b/2\r\n") << false << 0
        << QStringList{"a/1", "b/2"};
    QTest::newRow("count smaller than the entries")
        << QByteArray("COUNT=1\r\nURL0=a/1\r\nURL1=b/2\r\n") << false << 0 << QStringList{"a/1"};
    // A negative count is treated like an unreadable one, and a negative period like none at all.
    QTest::newRow("bad values") << QByteArray(
                                       "OPEN=perhaps\r\nPERIOD=-3\r\nCOUNT=-1\r\nURL0=a/1\r\n")
                                << false << 0 << QStringList{"a/1"};
    QTest::newRow("missing section") << QByteArray() << false << 0 << QStringList{};
  }
  void wallSectionLoadsWhatItCan() {
    QFETCH(QByteArray, section);
    QFETCH(bool, open);
    QFETCH(int, period);
    QFETCH(QStringList, urls);
    // The callback gives the name for a URL; an empty name marks the cam as unknown and drops it.
    const WallPrefs p = WallPrefs::read(
        IniFile("[VIEW]\r\nLIST=True\r\n[WALL]\r\n" + section),
        [](const QString& url) { return url.startsWith("nobody") ? QString() : "cam " + url; });
    QCOMPARE(p.open, open);
    QCOMPARE(p.period.value_or(0), period);
    QStringList got;
    for (const WallCam& c : p.cams) {
      got << c.url;
      QCOMPARE(c.name, "cam " + c.url);
    }
    QCOMPARE(got, urls);
  }

  void moreThanSixtyFourTilesAreDropped() {
    QByteArray section = "[WALL]\r\nCOUNT=70\r\n";
    for (int i = 0; i < 70; ++i)
      section += "URL" + QByteArray::number(i) + "=c/" + QByteArray::number(i) + "\r\n";
    const WallPrefs p = WallPrefs::read(IniFile(section), [](const QString& u) { return u; });
    // The first 64 are kept in order, c/0 to c/63.
    QCOMPARE(p.cams.size(), 64);
    QCOMPARE(p.cams.last().url, QString("c/63"));
  }

  void writingTheSection() {
    // The wall written below is shorter than this one, and a section stands on either side to show
    // what the write leaves alone.
    IniFile ini(
        "[VIEW]\r\nLIST=False\r\n[WALL]\r\nCOUNT=3\r\nURL0=x\r\nURL1=y\r\nURL2=z\r\n"
        "[FAVORITES]\r\nCOUNT=0\r\n");
    WallPrefs p;
    p.open = true;
    p.period = 15;
    // The second URL holds a control character and a cookie text after it, which must survive the
    // ini file unchanged.
    p.cams = {{"A", "a/1"}, {"B", QString("b/2") + QChar(1) + "Cookie: k=v"}};
    p.write(ini);
    const WallPrefs back = WallPrefs::read(ini, [](const QString& u) { return u; });
    QVERIFY(back.open);
    QCOMPARE(back.period, std::optional<int>(15));
    QCOMPARE(back.cams.size(), 2);
    QCOMPARE(back.cams[1].url, p.cams[1].url);
    // The third entry of the longer wall before is gone; other sections untouched.
    QCOMPARE(ini.value("WALL", "URL2"), QString());
    QCOMPARE(ini.value("VIEW", "LIST"), QString("False"));
    // The section after the wall must keep its bytes and its place at the end.
    QVERIFY(ini.toBytes().endsWith("[FAVORITES]\r\nCOUNT=0\r\n"));
  }
};

QTEST_MAIN(TestWallCore)
#include "tst_wallcore.moc"
