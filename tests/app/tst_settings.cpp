/*
 * Checks the conversions between settings text and what the program works with: truth values, view
 * ticks, the favorites list, the translated captions and the main window's geometry. Most of it is
 * table-driven, a _data function supplying rows that its partner fetches by column name. The
 * inputs include damaged and out-of-range text, which has to end in a defined default. No window
 * is created; the layout is tested as plain arithmetic on rectangles.
 */
#include <QtTest>

#include "app/Favorites.h"
#include "app/Language.h"
#include "app/MainLayout.h"
#include "app/Preferences.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "support/BinaryLiteral.h"

using OptBool = std::optional<bool>;
// Lets the optional travel in a test table column, so a row can expect true, false or no value at
// all.
Q_DECLARE_METATYPE(OptBool)

class TestSettings : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void truthConversion_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptBool>("expected");
    QTest::newRow("True") << "True" << OptBool(true);
    QTest::newRow("false any case") << "fAlSe" << OptBool(false);
    QTest::newRow("zero") << "0" << OptBool(false);
    // A number counts as true unless it is zero, so -1 and 0.5 are both true; the fraction must
    // not be cut to 0 first.
    QTest::newRow("minus one") << "-1" << OptBool(true);
    QTest::newRow("fraction") << "0.5" << OptBool(true);
    QTest::newRow("empty") << "" << OptBool();
    QTest::newRow("yes") << "yes" << OptBool();
    // Too large for a double, so it would become infinity. Numbers that are not finite give no
    // value rather than true.
    QTest::newRow("infinite") << "1e999" << OptBool();
    QTest::newRow("nan") << "nan" << OptBool();
    QTest::newRow("binary") << QStringLiteral("\x01\xff") << OptBool();
  }
  void truthConversion() {
    QFETCH(QString, text);
    QFETCH(OptBool, expected);
    QCOMPARE(toTruth(text), expected);
  }

  void viewSettingsRoundTrip() {
    // The tool bar and new-only ticks are left alone, so the True written for TB and NEW shows
    // their defaults.
    ViewTicks ticks;
    ticks.list = false;
    ticks.gotoBar = false;
    ticks.tray = false;
    ticks.originalSize = true;
    ticks.onTop = true;
    IniFile ini;
    ticks.write(ini);
    QCOMPARE(ini.toBytes(),
             QByteArray("[VIEW]\r\nLIST=False\r\nTB=True\r\nGOTO=False\r\nNEW=True\r\n"
                        "TRAY=False\r\nOSIZE=True\r\nONTOP=True\r\n"));
    // Reading goes through another type than writing. Most fields come back as optional truth
    // values, while tray and originalSize keep the text as it stood in the file.
    const ViewPrefs p = ViewPrefs::read(IniFile(ini.toBytes()));
    QCOMPARE(p.list, OptBool(false));
    QCOMPARE(p.toolBar, OptBool(true));
    QCOMPARE(p.gotoBar, OptBool(false));
    QCOMPARE(p.newOnly, OptBool(true));
    QCOMPARE(p.tray, QStringLiteral("False"));
    QCOMPARE(p.originalSize, QStringLiteral("True"));
    QCOMPARE(p.onTop, OptBool(true));
    // Writing the same ticks again changes nothing.
    IniFile again(ini.toBytes());
    ticks.write(again);
    QCOMPARE(again.toBytes(), ini.toBytes());
  }

  void unreadableViewSettingsStayUnset() {
    const ViewPrefs p = ViewPrefs::read(IniFile(QByteArray("[view]\nlist=yes\ntray=maybe\n")));
    QCOMPARE(p.list, OptBool());
    QCOMPARE(p.toolBar, OptBool());
    // The tray icon is wanted unless the text clearly says no: unreadable or absent text counts as
    // yes, and "0" as no.
    QVERIFY(trayWanted(p.tray));
    QVERIFY(trayWanted(QString()));
    QVERIFY(!trayWanted(QStringLiteral("0")));
  }

  void favoritesCount_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("items");  // visible items after loading
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("two") << "2" << 2;
    // The count decides, not the stored entries: 4 gives four visible items although the file
    // holds two. Storing them later drops the two blanks.
    QTest::newRow("more than stored") << "4" << 4;
    QTest::newRow("negative") << "-3" << 0;
    QTest::newRow("not a number") << "two" << 0;
    QTest::newRow("fraction") << "1.5" << 0;
    // Twenty digits do not fit in 64 bits. Like the row above the limit, it gives no favorites
    // instead of being cut down to the largest count.
    QTest::newRow("huge") << "99999999999999999999" << 0;
    QTest::newRow("above the limit") << QString::number(Favorites::kMaxCount + 1) << 0;
  }
  void favoritesCount() {
    QFETCH(QString, count);
    QFETCH(int, items);
    // The file holds the same two entries for every row; only COUNT changes. The literal is split
    // after \x01 because the C of Cookie is a hex digit and would otherwise be read as part of the
    // escape.
    const QByteArray file = "[FAVORITES]\r\nCOUNT=" + count.toLatin1() +
                            "\r\nNAME[0]=Big Ben\r\nURL[0]=http://a/b.jpg\r\n"
                            "NAME[1]=Docks\r\nURL[1]=c/d.jpg\x01"
                            "Cookie: k=v\r\n";
    Favorites f;
    f.load(IniFile(file));
    int visible = 0;
    // Counts the visible items, as the list can also hold a hidden item 0 that is no favorite.
    for (const Favorites::Item& item : f.items()) visible += item.visible;
    QCOMPARE(visible, items);
    if (items >= 2) {
      QCOMPARE(f.items()[0].favorite,
               (Favorite{QStringLiteral("Big Ben"), QStringLiteral("http://a/b.jpg")}));
      QCOMPARE(f.items()[1].favorite.url, QStringLiteral("c/d.jpg\x01"
                                                         "Cookie: k=v"));
      // Entries that were not in the file are dropped when stored.
      QCOMPARE(f.compacted().size(), 2);
    }
  }

  void favoritesAreStoredCompacted() {
    // Two stored; the first removed in the manager; the stale index 1 stays.
    IniFile ini(
        QByteArray("[FAVORITES]\r\nCOUNT=2\r\nNAME[0]=A\r\nURL[0]=a\r\nNAME[1]=B\r\nURL[1]=b\r\n"));
    Favorites f;
    f.load(ini);
    // Replaces the whole list with B alone. Adding C then makes two, so saving overwrites index 0
    // with B and index 1 with C, and nothing of A remains.
    f.rebuild({f.items()[1].favorite});
    f.add(QStringLiteral("C"), QStringLiteral("c"));
    // An entry without a name or without a URL is refused and reported as false, so neither shows
    // up in the saved count.
    QVERIFY(!f.add(QString(), QStringLiteral("d")));
    QVERIFY(!f.add(QStringLiteral("D"), QString()));
    f.save(ini);
    QCOMPARE(
        ini.toBytes(),
        QByteArray("[FAVORITES]\r\nCOUNT=2\r\nNAME[0]=B\r\nURL[0]=b\r\nNAME[1]=C\r\nURL[1]=c\r\n"));

    // Added to an empty menu, a favorite sits after the hidden item 0 but is stored first.
    Favorites fresh;
    fresh.add(QStringLiteral("X"), QStringLiteral("x"));
    QCOMPARE(fresh.items().size(), 2);
    QVERIFY(!fresh.items()[0].visible);
    IniFile out;
    fresh.save(out);
    // The key is asked for in lower case although it is written as NAME[0]; lookup ignores case.
    QCOMPARE(out.value(QStringLiteral("FAVORITES"), QStringLiteral("name[0]")),
             QStringLiteral("X"));
    QCOMPARE(out.value(QStringLiteral("FAVORITES"), QStringLiteral("count")), QStringLiteral("1"));

    Favorites none;
    // An empty list still writes COUNT=0 rather than leaving the section out.
    none.rebuild({});
    IniFile empty;
    none.save(empty);
    QCOMPARE(empty.toBytes(), QByteArray("[FAVORITES]\r\nCOUNT=0\r\n"));
  }

  void languageFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty file gives the defaults") << QByteArray() << "mnuOptOnTop"
                                                   << "Always On Top";
    QTest::newRow("empty ToolBar") << QByteArray() << "mnuViewTb"
                                   << "ToolBar";
    QTest::newRow("empty ADDINT") << QByteArray() << "chkAdd"
                                  << "Add to internet database.";
    QTest::newRow("key in any case") << QByteArray("[main]\r\noption=Optionen\r\n") << "mnuOpt"
                                     << "Optionen";
    // A key that is present but empty gives the default caption, the same as a missing key, so no
    // menu item ends up without text.
    QTest::newRow("empty value") << QByteArray("[MAIN]\r\nOPTION=\r\n") << "mnuOpt"
                                 << "Options";
    QTest::newRow("LIST names both") << QByteArray("[MAIN]\r\nLIST=Liste\r\n") << "opt1"
                                     << "Liste";
    // The text starts with a zero byte, where an ordinary C string would end. The helper keeps the
    // bytes after it.
    QTest::newRow("binary") << binary("\x00\xff\xfe[MAIN\x00]\r\n=\x01") << "mnuHelp"
                            << "Help";
    // The byte fc is ü in Windows-1252; read as UTF-8 it would be invalid.
    QTest::newRow("1252 text") << QByteArray("[MAIN]\r\nHELP=Hilfe \xfc\r\n") << "mnuHelp"
                               << QString::fromUtf8("Hilfe ü");
  }
  void languageFile() {
    QFETCH(QByteArray, file);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    const QString path = programdir::file(QStringLiteral("lan.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(file);
    // Closed first so that the buffered bytes are on disk when LoadLanguage opens the file by its
    // path.
    f.close();
    const QList<Caption> captions = LoadLanguage(path);
    // Whatever the file holds, there is one caption for each table entry; bad input changes texts,
    // not the number of them.
    QCOMPARE(captions.size(), captionTable().size());
    // A target may occur more than once, so all its captions are gathered and each is compared.
    QStringList found;
    for (const Caption& c : captions)
      if (c.target == target) found << c.text;
    QVERIFY(!found.isEmpty());
    for (const QString& text : found) QCOMPARE(text, expected);
    if (target == QLatin1String("opt1")) {
      for (const Caption& c : captions)
        if (c.target == QLatin1String("mnuViewList")) QCOMPARE(c.text, expected);
    }
  }

  void layout_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("gotoBar");
    QTest::addColumn<bool>("toolBar");
    QTest::addColumn<QRect>("viewer");
    QTest::addColumn<QRect>("gotoRect");
    QTest::addColumn<int>("listHeight");
    QTest::addColumn<int>("minWidth");
    // Viewer 60 right of the list, ending 110 short of the outer width.
    QTest::newRow("all shown") << 12000 << 9000 << true << true << true
                               << QRect(2475, 0, 12000 - 2485 - 100, 9000 - 375 - 675)
                               << QRect(2475, 9000 - 375 - 675 + 60, 9415, 315) << 9000 - 345 - 680
                               << 8670;
    // Without the list the viewer starts at 0 and is 12000 - 100 = 11900 wide. The minimum width
    // shrinks by 2415, from 8670 to 6255.
    QTest::newRow("list hidden") << 12000 << 9000 << false << true << true
                                 << QRect(0, 0, 11900, 7950) << QRect(0, 8010, 11900, 315) << 7975
                                 << 8670 - 2415;
    // The viewer grows from 7950 to 8325. The hidden bar still gets a rectangle, 60 below the
    // viewer at 8385.
    QTest::newRow("goto hidden is taller by 375")
        << 12000 << 9000 << true << false << true << QRect(2475, 0, 9415, 8325)
        << QRect(2475, 8385, 9415, 315) << 7975 << 8670;
    // An outer width of 6000 is below the minimum, so 8670 is used instead and the viewer becomes
    // 8670 - 2585 = 6085 wide.
    QTest::newRow("narrow snaps to the minimum")
        << 6000 << 9000 << true << true << true << QRect(2475, 0, 8670 - 2585, 7950)
        << QRect(2475, 8010, 8670 - 2585, 315) << 7975 << 8670;
    // The minimum applies only with the tool bar. Without it 6000 stands, and the viewer is 6000 -
    // 2585 = 3415 wide.
    QTest::newRow("no toolbar, no minimum")
        << 6000 << 9000 << true << true << false << QRect(2475, 0, 6000 - 2585, 7950)
        << QRect(2475, 8010, 6000 - 2585, 315) << 7975 << 0;
  }
  void layout() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, list);
    QFETCH(bool, gotoBar);
    QFETCH(bool, toolBar);
    const mainlayout::Result r = mainlayout::place({width, height, list, gotoBar, toolBar});
    QTEST(r.viewer, "viewer");
    QTEST(r.gotoBar, "gotoRect");
    QTEST(r.list.height(), "listHeight");
    QTEST(r.minWidth, "minWidth");
    QCOMPARE(r.tabList.top(), r.list.height());
    // The tabs begin where the list ends. This one spans 1200 to 2415, which is 60 short of the
    // viewer's left edge at 2475 when the list is shown.
    QCOMPARE(r.tabAdd, QRect(1200, r.list.height(), 1215, 345));
  }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
