/*
 * Exercises the main window through its menus, widgets, signals and files, with dialogs scripted
 * and opened links recorded instead of followed. Each test starts with an empty program directory
 * and a MainWindow that has loaded nothing, so the files it needs have to be written before it
 * calls Form_Load. A typical test then acts on the window, calls endProgram() or close(), and
 * reads back pref.ini and list.dat, because the shutdown is what stores the settings and the cam
 * list. Small helpers at the end of the class find actions, menus and widgets by object name.
 */
#include <unistd.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <cstdio>

#include "app/AboutDialog.h"
#include "app/EndRequest.h"
#include "app/FavoritesDialog.h"
#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "common/AtomicSave.h"
#include "common/BuildInfo.h"
#include "common/Cp1252.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "directory/InternetListWindow.h"
#include "support/BinaryLiteral.h"
#include "support/FailingDisk.h"
#include "support/HomeFiles.h"
#include "support/MainWindowTest.h"
#include "support/ScriptedDialogs.h"
#include "support/ViewerParts.h"
#include "viewer/History.h"
#include "viewer/TestPictures.h"
#include "viewer/ViewerToolBar.h"

namespace {

// A list of two cams as list.dat holds it.
const QByteArray kList =
    "Cities\xff"
    "Boston, MA\xff"
    "cam.example/boston.jpg\xff"
    "Sights\xff"
    "Big Ben\xff"
    "cam.example/ben.jpg\x01"
    "Cookie: a=b\r\n";

}  // namespace

// Qt Test runs the private slots as tests, takes those ending in _data as row suppliers, and wraps
// init() and cleanup() around each row. The helpers sit in an ordinary private section so that
// they are not run as tests.
class TestMainWindow : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Form_Load is left to the tests, since what it does depends on the files they write first.
  void init() {
    QDir(programdir::path()).removeRecursively();
    QDir().mkpath(programdir::path());
    // The dialogs are made before the window and dropped after it in cleanup(), so the window has
    // scripted dialogs for its whole life.
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_window = std::make_unique<MainWindow>();
    m_opened.clear();
    // Records the address instead of opening it. A test that replaces m_window with a second
    // MainWindow does not get this opener for it.
    m_window->setUrlOpener([this](const QString& url) { m_opened << url; });
  }
  void cleanup() {
    // The override is static and would otherwise carry over into the next test.
    TrayIcon::overrideAvailability(std::nullopt);
    m_window.reset();
    m_dialogs.reset();
  }

  // A list.dat holding one cam twice: the window comes up first, then one
  // message names what was dropped.
  void duplicatesAtStartAreToldOnceTheWindowShows() {
    // Both entries have the address b.example/a.jpg but different names and categories, so the
    // address alone makes them duplicates. The literal is cut after each \xff because a hex escape
    // swallows the hex digits that follow: without the cut, the B of Boston would become part of
    // the escape.
    writeFile("list.dat",
              "Cities\xff"
              "Boston\xff"
              "b.example/a.jpg\xff"
              "Sights\xff"
              "Boston again\xff"
              "b.example/a.jpg\r\n");
    m_window->Form_Load(std::nullopt);
    // Form_Load has already found the duplicate, but the message has to be held back until the
    // window is up.
    QVERIFY(m_dialogs->messages().isEmpty());
    m_window->show();
    QTRY_COMPARE(m_dialogs->messages(),
                 QStringList{"One cam was in the list twice; the second entry was dropped: "
                             "Boston again."});
    QVERIFY(m_window->isVisible());
  }

  // Pins what a user gets with no files at all: built-in captions, default ticks, and the exact
  // text the first shutdown writes.
  void firstStartInAnEmptyDirectory() {
    m_window->Form_Load(std::nullopt);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // With no list.dat the store comes up with twelve cams of its own, and the shutdown further
    // down writes them out.
    QCOMPARE(m_window->camList()->store().camCount(), size_t(12));
    QCOMPARE(menu("mnuOpt")->title(), QStringLiteral("&Options"));
    QCOMPARE(action("mnuOptOnTop")->text(), QStringLiteral("Always on &Top"));
    for (const char* name :
         {"mnuViewList", "mnuViewTb", "mnuViewGoto", "mnuViewNew", "mnuViewTray"})
      QVERIFY2(action(name)->isChecked(), name);
    QVERIFY(!action("mnuViewOSize")->isChecked());
    QVERIFY(!action("mnuOptOnTop")->isChecked());
    QVERIFY(m_window->tray()->isShown());
    QCOMPARE(visibleFavorites(), QStringList());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Ovisto"));

    QSignalSpy ended(m_window.get(), &MainWindow::ended);
    m_window->close();
    QCOMPARE(ended.size(), 1);
    QVERIFY(!m_window->tray()->isShown());
    // The window's own section comes after the two that were always there.
    const QByteArray pref = readFile("pref.ini");
    // Compared byte for byte up to [WINDOW], which fixes the CRLF line ends, the order of the
    // keys, the spelling True/False, and that COUNT=0 is written when there are no favorites.
    QCOMPARE(pref.left(pref.indexOf("[WINDOW]")),
             QByteArray("[VIEW]\r\nLIST=True\r\nTB=True\r\nGOTO=True\r\nNEW=True\r\nTRAY=True\r\n"
                        "OSIZE=False\r\nONTOP=False\r\n[FAVORITES]\r\nCOUNT=0\r\n"));
    QVERIFY(pref.contains("\r\nASPECT=True\r\n"));
    QVERIFY(readFile("list.dat").endsWith("\r\n"));
    // Any further close runs nothing again.
    m_window->endProgram();
    QCOMPARE(ended.size(), 1);
  }

  void storedViewSettingsAreApplied_data() {
    QTest::addColumn<QByteArray>("view");
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("osize");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("onTop");
    // Keys in lower case are found, and 0, false, FALSE and False are all read as off.
    QTest::newRow("zeros and words") << QByteArray(
                                            "list=0\r\ntb=false\r\ngoto=FALSE\r\nnew=0\r\n"
                                            "tray=False\r\nosize=True\r\nontop=True\r\n")
                                     << false << true << false << true;
    // A word that is no truth value, an empty value and a number beyond the range of a double each
    // leave the tick as it was created. The expected columns are therefore the defaults: list and
    // tray on, original size and on top off.
    QTest::newRow("unreadable values keep the created state")
        << QByteArray("LIST=yes\r\nTB=\r\nTRAY=maybe\r\nONTOP=1e999\r\n") << true << false << true
        << false;
    // OSIZE is the exception. The same "yes" that leaves LIST at its created state turns this tick
    // on, although it starts off.
    QTest::newRow("OSIZE neither empty nor a truth value ends ticked")
        << QByteArray("OSIZE=yes\r\n") << true << true << true << false;
  }
  void storedViewSettingsAreApplied() {
    QFETCH(QByteArray, view);
    QFETCH(bool, list);
    QFETCH(bool, osize);
    QFETCH(bool, tray);
    QFETCH(bool, onTop);
    writeFile("pref.ini", "[VIEW]\r\n" + view);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    // From here on each tick is compared with the thing it governs, so a setting that reaches only
    // the menu or only the widget is caught.
    QCOMPARE(action("mnuViewList")->isChecked(), list);
    QCOMPARE(widget("cList")->isVisible(), list);
    QCOMPARE(widget("opt0")->isVisible(), list);
    QCOMPARE(widget("opt1")->isVisible(), list);
    QCOMPARE(action("mnuViewOSize")->isChecked(), osize);
    QCOMPARE(m_window->cam()->OriginalSize(), osize);
    QCOMPARE(action("mnuViewTray")->isChecked(), tray);
    QCOMPARE(m_window->tray()->isShown(), tray);
    QCOMPARE(action("mnuOptOnTop")->isChecked(), onTop);
    QCOMPARE(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    // Toolbar, new-only and goto bar have no expected column of their own; they are checked for
    // agreement with their ticks.
    QCOMPARE(m_window->cam()->ShowToolBar(), action("mnuViewTb")->isChecked());
    QCOMPARE(m_window->cam()->NewOnly(), action("mnuViewNew")->isChecked());
    QCOMPARE(widget("cmbUrl")->isVisible(), action("mnuViewGoto")->isChecked());

    // Shutdown stores exactly the ticks, upper case, True/False.
    m_window->endProgram();
    const IniFile ini = IniFile::load(home("pref.ini"));
    const QString view7[] = {QStringLiteral("LIST"), QStringLiteral("TB"),
                             QStringLiteral("GOTO"), QStringLiteral("NEW"),
                             QStringLiteral("TRAY"), QStringLiteral("OSIZE"),
                             QStringLiteral("ONTOP")};
    for (const QString& key : view7) {
      // The raw bytes are searched because IniFile finds keys whatever their case and could not
      // tell "list=" from "LIST=". The line break in front and the "=" behind make sure a whole
      // key is matched.
      QVERIFY2(readFile("pref.ini").contains("\r\n" + key.toLatin1() + "="), qPrintable(key));
      QVERIFY(ini.value(QStringLiteral("VIEW"), key) == QLatin1String("True") ||
              ini.value(QStringLiteral("VIEW"), key) == QLatin1String("False"));
    }
    QCOMPARE(ini.value(QStringLiteral("VIEW"), QStringLiteral("LIST")) == QLatin1String("True"),
             list);
    QCOMPARE(ini.value(QStringLiteral("VIEW"), QStringLiteral("OSIZE")) == QLatin1String("True"),
             osize);
  }

  void brokenPreferenceFilesGiveDefaults_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The literal starts with a NUL byte, so a QByteArray built from it as a C string would be
    // empty; hence binary().
    QTest::newRow("binary") << binary("\x00\xff\x01[VIEW\x00\r\nLIST=\x00\x01");
    QTest::newRow("no sections") << QByteArray("LIST=False\r\nCOUNT=5\r\n");
    // 2147483648 is one more than a signed 32-bit integer can hold.
    QTest::newRow("huge count") << QByteArray("[FAVORITES]\r\nCOUNT=2147483648\r\n");
    // Entry 0 is complete, yet a count below zero has to mean no favorites rather than a loop over
    // what is there.
    QTest::newRow("negative count")
        << QByteArray("[FAVORITES]\r\nCOUNT=-5\r\nNAME[0]=a\r\nURL[0]=b\r\n");
  }
  void brokenPreferenceFilesGiveDefaults() {
    QFETCH(QByteArray, bytes);
    writeFile("pref.ini", bytes);
    // The same bytes also serve as the language file, so both readers face them in one start.
    writeFile("lan.ini", bytes);
    m_window->Form_Load(std::nullopt);
    QVERIFY(action("mnuViewList")->isChecked());
    QVERIFY(m_window->tray()->isShown());
    QCOMPARE(visibleFavorites(), QStringList());
    // Manage, Favorites as Wall, separator, hidden item 0
    QCOMPARE(menu("mnuFav")->actions().size(), 4);
    m_window->endProgram();
    QVERIFY(readFile("pref.ini").contains("[VIEW]\r\nLIST=True\r\n"));
  }

  void hugePreferenceFileIsLeftAlone() {
    writeFile("pref.ini", "[VIEW]\r\nLIST=False\r\n");
    QFile f(home("pref.ini"));
    // Ten bytes over the limit. The valid LIST=False at the front must not count either, as the
    // next tick check shows: the file is refused whole, not read up to the limit.
    QVERIFY(f.resize(IniFile::kMaxFileSize + 10));
    m_window->Form_Load(std::nullopt);
    QVERIFY(action("mnuViewList")->isChecked());
    m_window->endProgram();
    // The unchanged size shows that the shutdown did not replace a file it had been unable to
    // read.
    QCOMPARE(QFileInfo(home("pref.ini")).size(), IniFile::kMaxFileSize + 10);
    QVERIFY(!readFile("list.dat").isEmpty());  // the rest of the shutdown still ran
    // The settings of this run are not stored, and the user hears why once,
    // from the start, not again at the end.
    QTRY_COMPARE(m_dialogs->messages().size(), 1);
    QVERIFY(m_dialogs->messages()[0].contains("pref.ini: File too large"));
  }

  void readOnlyProgramDirectory() {
    writeFile("list.dat", kList);
    writeFile("pref.ini", "[VIEW]\r\nLIST=False\r\n");
    writeFile("lan.ini", "[MAIN]\r\nOPTION=Optionen\r\n");
    QFile::setPermissions(home("lan.ini"), QFileDevice::WriteOwner);  // unreadable
    const QString dir = programdir::path();
    // Write permission is taken from the directory, not from pref.ini or list.dat, which blocks a
    // save that creates its new file beside the old one.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A superuser is not held by permission bits and still sees the directory as writable. The
    // checks are then left out, but the permissions are put back before QSKIP, which returns from
    // the test at once.
    const bool binds = !QFileInfo(dir).isWritable();
    if (binds) {
      m_window->Form_Load(std::nullopt);
      QCOMPARE(menu("mnuOpt")->title(), QStringLiteral("&Options"));  // no language applied
      QVERIFY(!action("mnuViewList")->isChecked());
      // Gives the shutdown something new to store, so the comparison with the old pref.ini below
      // has a difference to detect.
      Q_EMIT m_window->camList()->AddFavorite(QStringLiteral("F"), QStringLiteral("f"));
      QSignalSpy ended(m_window.get(), &MainWindow::ended);
      m_window->close();
      QCOMPARE(ended.size(), 1);  // the shutdown ends, after telling what was not saved
      // One question per file, in the order of the saves: pref.ini first, then list.dat. The
      // failure of the first must not keep the second from being tried.
      QCOMPARE(m_dialogs->calls.size(), 2);
      QCOMPARE(m_dialogs->calls[0].text,
               atomicsave::failureText(home("pref.ini"), {QStringLiteral("Permission denied")}));
      QCOMPARE(m_dialogs->calls[1].text,
               atomicsave::failureText(home("list.dat"), {QStringLiteral("Permission denied")}));
      QCOMPARE(readFile("pref.ini"), QByteArray("[VIEW]\r\nLIST=False\r\n"));
      QCOMPARE(readFile("list.dat"), kList);
    }
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(home("lan.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!binds) QSKIP("permissions do not bind this user");
  }

  void languageFileReplacesCaptions() {
    // The section is spelled [Main] and one key "list", so names have to match in any case. VTB is
    // present but empty, to be told apart from keys that are missing.
    writeFile("lan.ini", "[Main]\r\nOPTION=Optionen\r\nlist=Liste\r\nVTB=\r\nEXTRA=<b>x</b>\r\n");
    m_window->Form_Load(std::nullopt);
    QCOMPARE(menu("mnuOpt")->title(), QStringLiteral("Optionen"));
    QCOMPARE(action("mnuViewList")->text(), QStringLiteral("Liste"));
    // The one LIST entry captions both the menu item and the tab button.
    QCOMPARE(findButton("opt1")->text(), QStringLiteral("Liste"));
    QCOMPARE(action("mnuViewTb")->text(), QStringLiteral("ToolBar"));
    // Once a lan.ini exists, the captions it leaves out are not those of a start without one:
    // "Always on &Top" there is "Always On Top" here.
    QCOMPARE(action("mnuOptOnTop")->text(), QStringLiteral("Always On Top"));
    QCOMPARE(action("mnuViewTray")->text(), QStringLiteral("System Tray I&con"));
    QCOMPARE(action("mnuFavMan")->text(), QStringLiteral("Manage Favorites"));
    auto* extra = m_window->findChild<QLabel*>(QStringLiteral("lbl_3"));
    QCOMPARE(extra->text(), QStringLiteral("<b>x</b>"));
    QCOMPARE(extra->textFormat(), Qt::PlainText);  // shown, never interpreted
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("lbl_0"))->text(),
             QStringLiteral("Category"));
  }

  void addCamPanelAddsAndGoesBackToTheList() {
    writeFile("list.dat", kList);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    // opt0 brings up the add-cam panel and opt1 the list; the two share the same place, so one
    // showing means the other is hidden.
    findButton("opt0")->click();
    QVERIFY(widget("picAdd")->isVisible());
    auto* url = m_window->findChild<QLineEdit*>(QStringLiteral("txtUrl"));
    QCOMPARE(url->text(), QStringLiteral("http://"));
    // Only the address is filled in. Name and category stay as the panel offers them, and that has
    // to be enough for the cam to be stored.
    url->setText(QStringLiteral("http://new.example/n.jpg"));
    findButton("cmdAdd")->click();
    QVERIFY(m_window->camList()->store().find(QStringLiteral("http://new.example/n.jpg")));
    QVERIFY(widget("cList")->isVisible());
    QVERIFY(!widget("picAdd")->isVisible());
    QVERIFY(findButton("opt1")->isChecked());

    QTest::mouseClick(m_window->findChild<QLabel*>(QStringLiteral("lbl_3")), Qt::LeftButton);
    QCOMPARE(m_opened, QStringList{buildinfo::website() + QStringLiteral("/ovisto/http.html")});
  }

  void favoritesFromTheListAndBack() {
    writeFile("list.dat", kList);
    writeFile("pref.ini",
              "[FAVORITES]\r\nCOUNT=1\r\nNAME[0]=Old\r\nURL[0]=http://old.example/a.jpg\r\n");
    m_window->Form_Load(std::nullopt);
    QCOMPARE(visibleFavorites(), QStringList{QStringLiteral("Old")});

    // The \x01 separates the address from an extra request header, and both parts travel together
    // as one string. The literal is split because the C of Cookie is a hex digit and would be read
    // as part of the escape.
    Q_EMIT m_window->camList()->AddFavorite(QStringLiteral("Big Ben"),
                                            QStringLiteral("cam.example/ben.jpg\x01"
                                                           "Cookie: a=b"));
    // The same cam again: unlike the cam list, the favorites keep a repeated address, so the menu
    // shows Big Ben twice.
    Q_EMIT m_window->camList()->AddFavorite(QStringLiteral("Big Ben"),
                                            QStringLiteral("cam.example/ben.jpg\x01"
                                                           "Cookie: a=b"));
    // A favorite without a name is dropped, so three entries remain and COUNT=3 is stored at the
    // end.
    Q_EMIT m_window->camList()->AddFavorite(QString(), QStringLiteral("x"));
    QCOMPARE(visibleFavorites(), (QStringList{QStringLiteral("Old"), QStringLiteral("Big Ben"),
                                              QStringLiteral("Big Ben")}));

    // A stored address with http:// shows once in the goto bar.
    action("mnuFavGo0")->trigger();
    QCOMPARE(m_window->cam()->Url(), QStringLiteral("old.example/a.jpg"));
    QCOMPARE(gotoText(), QStringLiteral("http://old.example/a.jpg"));
    action("mnuFavGo1")->trigger();
    QCOMPARE(m_window->cam()->Url(), QStringLiteral("cam.example/ben.jpg\x01"
                                                    "Cookie: a=b"));

    m_window->endProgram();
    const IniFile ini = IniFile::load(home("pref.ini"));
    // Asked for in lower case on purpose, although the key is written as COUNT.
    QCOMPARE(ini.value(QStringLiteral("FAVORITES"), QStringLiteral("count")), QStringLiteral("3"));
    QCOMPARE(ini.value(QStringLiteral("FAVORITES"), QStringLiteral("URL[2]")),
             QStringLiteral("cam.example/ben.jpg\x01"
                            "Cookie: a=b"));
    // Nothing here changed the cam list, so loading and saving it again has to give back the same
    // bytes, separators and header included.
    QCOMPARE(readFile("list.dat"), kList);
  }

  void manageFavorites() {
    // charlie and bravo share the address "same". Removing charlie must leave bravo in place,
    // which would go wrong if rows were matched by address.
    writeFile("pref.ini",
              "[FAVORITES]\r\nCOUNT=4\r\nNAME[0]=delta\r\nURL[0]=d\r\nNAME[1]=Alpha\r\nURL[1]=a\r\n"
              "NAME[2]=charlie\r\nURL[2]=same\r\nNAME[3]=bravo\r\nURL[3]=same\r\n");
    m_window->Form_Load(std::nullopt);

    // Cancel after Remove keeps everything.
    action("mnuFavMan")->trigger();
    FavoritesDialog* man = manager();
    QVERIFY(man);
    // Remove empties only the dialog's own rows. The menu is not touched before Ok, so Cancel has
    // nothing to undo and the four favorites stay.
    man->findChild<QPushButton*>(QStringLiteral("cmdAll"))->click();
    man->findChild<QPushButton*>(QStringLiteral("cmdRem"))->click();
    QCOMPARE(man->rows().size(), 0);
    man->findChild<QPushButton*>(QStringLiteral("cmdCan"))->click();
    // The dialog may be deleted only some time after it closes, so the test waits until it can no
    // longer be found before opening the next one.
    QTRY_VERIFY(!manager());
    QCOMPARE(visibleFavorites().size(), 4);

    // Sort, untick all, tick one, remove it, Ok.
    action("mnuFavMan")->trigger();
    man = manager();
    man->findChild<QPushButton*>(QStringLiteral("cmdRem"))->click();  // nothing ticked
    QCOMPARE(man->rows().size(), 4);
    man->findChild<QPushButton*>(QStringLiteral("cmdSort"))->click();
    auto* list = man->findChild<QTreeWidget*>(QStringLiteral("lvwList"));
    // Ticking all and then none has to leave no tick behind; otherwise the Remove below would take
    // more than the single row ticked by hand.
    man->findChild<QPushButton*>(QStringLiteral("cmdAll"))->click();
    man->findChild<QPushButton*>(QStringLiteral("cmdNone"))->click();
    // Sorted, the rows are Alpha, bravo, charlie, delta, which puts charlie at index 2.
    QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("charlie"));
    list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    man->findChild<QPushButton*>(QStringLiteral("cmdRem"))->click();
    man->findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
    QTRY_VERIFY(!manager());
    QCOMPARE(visibleFavorites(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("bravo"),
                                              QStringLiteral("delta")}));
    // Item 1 is now bravo, and the address stored in its action has moved along with the name.
    QCOMPARE(action("mnuFavGo1")->data().toString(), QStringLiteral("same"));

    m_window->endProgram();
    const IniFile ini = IniFile::load(home("pref.ini"));
    QCOMPARE(ini.value(QStringLiteral("FAVORITES"), QStringLiteral("COUNT")), QStringLiteral("3"));
    QCOMPARE(ini.value(QStringLiteral("FAVORITES"), QStringLiteral("NAME[0]")),
             QStringLiteral("Alpha"));
    // The stale fourth entry stays but is beyond COUNT.
    QCOMPARE(ini.value(QStringLiteral("FAVORITES"), QStringLiteral("NAME[3]")),
             QStringLiteral("bravo"));
  }

  void viewMenu() {
    m_window->Form_Load(std::nullopt);
    m_window->show();
    m_window->resize(900, 600);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QWidget* cam = widget("Cam");
    QWidget* gotoBar = widget("cmbUrl");
    // (2415 + 60) / 15 is 165, the x position of the cam while the list is shown. The check is
    // repeated until the layout has settled after the resize.
    QTRY_COMPARE(cam->x(), (2415 + 60) / 15);
    // Taken only once the layout has settled, as the base for the height comparison when the goto
    // bar is hidden.
    const int camHeight = cam->height();

    // The add-cam tab, then hiding and showing the list brings back the list tab.
    findButton("opt0")->click();
    QVERIFY(widget("picAdd")->isVisible());
    QVERIFY(!widget("cList")->isVisible());
    action("mnuViewList")->trigger();
    // Hiding the list hides the add-cam panel and the tab buttons as well, and the cam moves over
    // to x = 0.
    QVERIFY(!widget("picAdd")->isVisible());
    QVERIFY(!widget("opt1")->isVisible());
    QCOMPARE(cam->x(), 0);
    action("mnuViewList")->trigger();
    QVERIFY(widget("cList")->isVisible());
    QVERIFY(!widget("picAdd")->isVisible());
    QVERIFY(findButton("opt1")->isChecked());

    action("mnuViewGoto")->trigger();
    QVERIFY(!gotoBar->isVisible());
    // (315 + 60) / 15 is 25: the cam gains the 21 pixels of the bar and the gap of 4 above it. The
    // same gap of 4 is checked again when the bar is back.
    QCOMPARE(cam->height(), camHeight + (315 + 60) / 15);
    action("mnuViewGoto")->trigger();
    QVERIFY(gotoBar->isVisible());
    QCOMPARE(gotoBar->y(), cam->height() + 4);

    action("mnuViewTb")->trigger();
    QVERIFY(!m_window->cam()->ShowToolBar());
    QVERIFY(!action("mnuViewTb")->isChecked());
    // A shown toolbar sets a minimum width on the central widget. With the toolbar hidden that
    // limit has to go, or the window could not be made narrower.
    QCOMPARE(m_window->centralWidget()->minimumWidth(), 0);
    action("mnuViewTb")->trigger();
    QVERIFY(m_window->centralWidget()->minimumWidth() > 0);

    action("mnuViewNew")->trigger();
    QVERIFY(!m_window->cam()->NewOnly());
    action("mnuViewOSize")->trigger();
    QVERIFY(m_window->cam()->OriginalSize());
  }

  void minimiseGoesToTheTray() {
    minimiseWithATray();
    // A failed check inside the helper returns only from the helper, so each caller has to ask and
    // stop itself.
    if (QTest::currentTestFailed()) return;
    // The window is not hidden within the minimise itself but from the event loop, so this has to
    // wait.
    QTRY_VERIFY(!m_window->isVisible());
    // The minimised state is cleared when the window is hidden, so that showing it from the tray
    // brings up a normal window.
    QVERIFY(!m_window->isMinimized());
    Q_EMIT m_window->tray()->showWindowRequested();
    QVERIFY(m_window->isVisible());

    // With the icon taken away, the next minimise must leave the window to the task bar. It still
    // counts as visible to Qt, since minimised is not hidden.
    action("mnuViewTray")->trigger();
    QVERIFY(!m_window->tray()->isShown());
    m_window->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QVERIFY(m_window->isVisible());
  }

  // The icon removed right after a minimise, before the window went to the tray: the window
  // stays minimised, where the task bar can bring it back, not hidden with nothing to show it.
  void trayUntickedDuringTheMinimiseKeepsTheWindow() {
    minimiseWithATray();
    if (QTest::currentTestFailed()) return;
    action("mnuViewTray")->trigger();
    QVERIFY(!m_window->tray()->isShown());
    // Two passes, so that a hide posted while the first one handles the minimise would also have
    // run before the check.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(m_window->isVisible());
  }

  void withoutANotificationAreaMinimiseKeepsTheWindow() {
    TrayIcon::overrideAvailability(false);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    QVERIFY(action("mnuViewTray")->isChecked());
    // The tick says that an icon is wanted, isPresent() whether there is one. Only the second may
    // decide if a minimise hides the window.
    QVERIFY(!m_window->tray()->isPresent());
    action("mnuViewTray")->trigger();  // the item still works
    action("mnuViewTray")->trigger();
    QVERIFY(action("mnuViewTray")->isChecked());
    m_window->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(m_window->isVisible());
  }

  void exitWithoutSaving() {
    writeFile("list.dat", kList);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    // One new cam and one new favorite: the cam has to be lost on this exit, while the favorite is
    // still written, since only the cam list is left unsaved.
    m_window->camList()->AddCam(QStringLiteral("New"), QStringLiteral("new.example/x.jpg"),
                                QStringLiteral("General"));
    Q_EMIT m_window->camList()->AddFavorite(QStringLiteral("Fav"),
                                            QStringLiteral("f.example/f.jpg"));
    QSignalSpy ended(m_window.get(), &MainWindow::ended);

    // Answers are queued before the command, because the scripted dialog takes its answer while
    // trigger() is running.
    m_dialogs->answers.enqueue(Dialogs::Answer::No);
    action("mnuOptExitWO")->trigger();
    QCOMPARE(ended.size(), 0);
    QVERIFY(m_window->isVisible());
    const ScriptedDialogs::Call asked = m_dialogs->calls.last();
    QCOMPARE(asked.text, QStringLiteral("This option allows you to exit and NOT save the Cam "
                                        "List.\r\n\r\nAre you sure you want to exit?"));
    QCOMPARE(asked.title, QStringLiteral("Exit Without Saving"));
    QCOMPARE(asked.icon, Dialogs::Icon::Question);
    QCOMPARE(asked.buttons, Dialogs::Buttons::YesNo);

    m_dialogs->answers.enqueue(Dialogs::Answer::Yes);
    action("mnuOptExitWO")->trigger();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(readFile("list.dat"), kList);
    QCOMPARE(IniFile::load(home("pref.ini"))
                 .value(QStringLiteral("FAVORITES"), QStringLiteral("NAME[0]")),
             QStringLiteral("Fav"));
  }

  void failedSavesAtShutdownAreReported_data() { FailingDisk::addRows(); }
  void failedSavesAtShutdownAreReported() {
    QFETCH(FailingDisk::Kind, disk);
    FailingDisk failing(disk);
    // Some ways of filling a disk cannot be set up on every machine; the row is then skipped with
    // the reason.
    if (!failing.whyNot().isEmpty()) QSKIP(qPrintable(failing.whyNot()));
    const QByteArray pref = "[VIEW]\r\nLIST=True\r\n";
    writeFile("list.dat", kList);
    writeFile("pref.ini", pref);
    m_window->Form_Load(std::nullopt);
    // An unsaved cam makes the list in memory differ from the file, so the later comparison with
    // kList shows that the old file was really kept.
    m_window->camList()->AddCam(QStringLiteral("New"), QStringLiteral("new.example/x.jpg"),
                                QStringLiteral("General"));
    // The disk starts to fail only after the files are written and loaded, so the failure hits
    // just the saves of the shutdown.
    QVERIFY(failing.startFailing());
    QSignalSpy ended(m_window.get(), &MainWindow::ended);
    m_window->close();
    QCOMPARE(ended.size(), 1);  // the shutdown still ends
    QCOMPARE(readFile("pref.ini"), pref);
    QCOMPARE(readFile("list.dat"), kList);
    // A save that failed halfway must not leave its partial file in the directory.
    QCOMPARE(FailingDisk::leftOvers(), QStringList());
    QCOMPARE(m_dialogs->calls.size(), 2);
    const char* names[] = {"pref.ini", "list.dat"};
    // No choice is scripted here, so each file gets one question and the shutdown goes on. Both
    // calls are choices, which is why calls and choiceButtons can share the index.
    for (int i = 0; i < 2; ++i) {
      const ScriptedDialogs::Call& told = m_dialogs->calls[i];
      QCOMPARE(told.kind, QStringLiteral("choice"));
      QCOMPARE(told.text,
               QStringLiteral("Could not save %1: No space left on device.").arg(home(names[i])));
      QCOMPARE(told.title, QStringLiteral("Ovisto"));
      QCOMPARE(told.icon, Dialogs::Icon::Critical);
      QCOMPARE(m_dialogs->choiceButtons[i],
               (QStringList{QStringLiteral("Retry"), QStringLiteral("Exit Without Saving")}));
    }
  }

  void retryAfterMakingRoomSaves_data() { FailingDisk::addRows(); }
  void retryAfterMakingRoomSaves() {
    QFETCH(FailingDisk::Kind, disk);
    FailingDisk failing(disk);
    if (!failing.whyNot().isEmpty()) QSKIP(qPrintable(failing.whyNot()));
    writeFile("list.dat", kList);
    m_window->Form_Load(std::nullopt);
    m_window->camList()->AddCam(QStringLiteral("New"), QStringLiteral("new.example/x.jpg"),
                                QStringLiteral("General"));
    QVERIFY(failing.startFailing());
    // Retry twice while the disk is still full, then once room is made.
    m_dialogs->choices << 0 << 0 << 0;
    // The hook sees the queue before the answer is taken: three entries at the first question, two
    // at the second, one at the third. The disk is freed at the third, so that Retry saves
    // pref.ini, and list.dat then saves without a question of its own.
    m_dialogs->whileChoosing = [&] {
      if (m_dialogs->choices.size() == 1) failing.stopFailing();
    };
    m_window->close();
    QCOMPARE(m_dialogs->calls.size(), 3);
    QVERIFY(m_dialogs->calls[2].text.contains(home("pref.ini")));
    QCOMPARE(IniFile::load(home("pref.ini")).value(QStringLiteral("VIEW"), QStringLiteral("LIST")),
             QStringLiteral("True"));
    QVERIFY(readFile("list.dat").contains("new.example/x.jpg"));
    QCOMPARE(FailingDisk::leftOvers(), QStringList());
  }

  void startRemovesOldLeftOversOfCutOffSaves() {
    writeFile("list.dat", kList);
    // Two left-overs with different base names, one that stays recent, and a backup without the
    // save suffix.
    const QStringList names{"list.dat.ovisto-save-aB3xY9", "pref.ini.ovisto-save-000000",
                            "fresh.ovisto-save-QQQQQQ", "list.dat.bak"};
    for (const QString& name : names) writeFile(qPrintable(name), "part of a save");
    // Index 2 is left out and keeps the current time. The .bak file is aged as well, so that only
    // its name can be what keeps it from being removed.
    for (int i : {0, 1, 3}) {
      QFile f(home(qPrintable(names[i])));
      // setFileTime works only on an open file.
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                            QFileDevice::FileModificationTime));
    }
    m_window->Form_Load(std::nullopt);
    QVERIFY(!QFile::exists(home(qPrintable(names[0]))));
    QVERIFY(!QFile::exists(home(qPrintable(names[1]))));
    QVERIFY(QFile::exists(home(qPrintable(names[2]))));  // perhaps still being written
    QVERIFY(QFile::exists(home(qPrintable(names[3]))));  // not ours
    // The cleaning up must not disturb the real list.dat next to the left-overs.
    QCOMPARE(m_window->camList()->store().camCount(), size_t(2));
  }

  void unattendedEndTellsStandardError() {
    writeFile("list.dat", kList);
    m_window->Form_Load(std::nullopt);
    // Makes the write step of the saves fail with ENOSPC, after the list has been loaded.
    SaveFaults full(SaveFaults::Step::Write, ENOSPC);
    QTemporaryFile capture;
    QVERIFY(capture.open());
    // Text still buffered belongs to the real standard error. The second flush below pushes the
    // program's messages into the capture before the descriptor is switched back.
    std::fflush(stderr);
    // Keeps the real standard error so that it can be restored. No check stands between the two
    // dup2 calls, because a failing one would return with the stream still redirected.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    m_window->endProgram(MainWindow::EndKind::Unattended);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QVERIFY(m_dialogs->calls.isEmpty());
    QCOMPARE(readFile("list.dat"), kList);
    // The duplicated descriptor shares its file offset with the capture, so after the writing it
    // stands at the end.
    capture.seek(0);
    QCOMPARE(QString::fromLocal8Bit(capture.readAll()),
             QStringLiteral("Could not save %1: No space left on device.\n"
                            "Could not save %2: No space left on device.\n")
                 .arg(home("pref.ini"), home("list.dat")));
  }

  void importReloadAndHandOff() {
    writeFile("list.dat", kList);
    // Despite the extension this is plain text: the mark CAMZ followed by records in the same form
    // as list.dat.
    writeFile("one.zip",
              "CAMZTraffic\xff"
              "Bridge\xff"
              "bridge.example/b.jpg\r\n");
    writeFile("bad.zip", "not a list\r\n");
    m_window->Form_Load(std::nullopt);
    CamList* list = m_window->camList();
    QCOMPARE(list->store().camCount(), size_t(2));

    // No file is queued, so the scripted dialog answers as if cancelled and the count has to stay
    // at two.
    action("mnuOptImport")->trigger();  // cancelled
    QCOMPARE(m_dialogs->calls.last().filter, QStringLiteral("Zipped Cam List (*.zip)|*.zip|"));
    QCOMPARE(list->store().camCount(), size_t(2));
    m_dialogs->files.enqueue(home("one.zip"));
    action("mnuOptImport")->trigger();
    QCOMPARE(list->store().camCount(), size_t(3));

    // Reload reads list.dat again. The imported cam had not been saved there, so the count falls
    // from three back to two.
    action("mnuOptReload")->trigger();
    QCOMPARE(list->store().camCount(), size_t(2));

    m_window->txtCom_Change(QString());
    m_window->txtCom_Change(home("bad.zip"));
    QCOMPARE(m_dialogs->messages().last(), QStringLiteral("Not a valid Zipped Cam List."));
    // A handed-over movie goes to the viewer, not to the list; ".ovm" alone is no movie here.
    const int messages = m_dialogs->messages().size();
    // The extension is recognised in any case. There is no such file, yet no message about cam
    // lists may appear, which shows that the text took the viewer's path.
    m_window->txtCom_Change(home("street.OVM"));
    QCOMPARE(m_dialogs->messages().size(), messages);
    QCOMPARE(list->store().camCount(), size_t(2));
    // With nothing in front of the extension the text is treated as a cam list and refused, adding
    // exactly one message.
    m_window->txtCom_Change(QStringLiteral(".ovm"));
    QCOMPARE(m_dialogs->messages().size(), messages + 1);
    QCOMPARE(m_dialogs->messages().last(), QStringLiteral("Not a valid Zipped Cam List."));
    m_window->txtCom_Change(home("one.zip"));
    QCOMPARE(list->store().camCount(), size_t(3));
    QVERIFY(list->store().find(QStringLiteral("bridge.example/b.jpg")));
  }

  void commandLineAtStartUp() {
    writeFile("list.dat", kList);
    writeFile("one.zip",
              "CAMZTraffic\xff"
              "Bridge\xff"
              "bridge.example/b.jpg\r\n");
    m_window->Form_Load(home("one.zip"));
    // Added to the loaded list, not replacing it.
    QCOMPARE(m_window->camList()->store().camCount(), size_t(3));
  }

  void camClickAndPictureFollowTheGotoBar() {
    m_window->Form_Load(std::nullopt);
    Q_EMIT m_window->camList()->Click(QStringLiteral("Big Ben"),
                                      QStringLiteral("http://cam.example/ben.jpg\x01"
                                                     "X: y"));
    QCOMPARE(gotoText(), QStringLiteral("http://cam.example/ben.jpg\x01"
                                        "X: y"));
    QCOMPARE(m_window->cam()->Url(), QStringLiteral("cam.example/ben.jpg\x01"
                                                    "X: y"));
    // Emitted by hand, so no picture has to be loaded. The goto bar takes the second argument as
    // its new text and loses the header that the clicked cam carried.
    Q_EMIT m_window->cam()->ImageChange(QString(), QStringLiteral("http://cam.example/ben.jpg"));
    QCOMPARE(gotoText(), QStringLiteral("http://cam.example/ben.jpg"));
  }

  void internetListIsMadeOnceAndClosesWithTheProgram() {
    m_window->Form_Load(std::nullopt);
    action("mnuOptInt")->trigger();
    // The QPointer turns null once the window is deleted, which is what the last line waits for.
    QPointer<QWidget> list = m_window->findChild<QWidget*>(QStringLiteral("frmInt"));
    QVERIFY(list);
    QVERIFY(list->isVisible());
    QCOMPARE(list->windowTitle(), QStringLiteral("Internet List"));
    action("mnuOptInt")->trigger();
    // The second command has to reuse the existing window; a new one would show up here as a
    // second child of that name.
    QCOMPARE(m_window->findChildren<QWidget*>(QStringLiteral("frmInt")).size(), 1);
    m_window->endProgram();
    QTRY_VERIFY(!list);
  }

  // It opens where every caption shows whole, and at the size it was left.
  void internetListKeepsItsSize() {
    m_window->Form_Load(std::nullopt);
    action("mnuOptInt")->trigger();
    auto* list = m_window->findChild<QWidget*>(QStringLiteral("frmInt"));
    QVERIFY(list);
    // A button narrower than its size hint would cut off its caption.
    for (QPushButton* b : list->findChildren<QPushButton*>())
      QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->objectName()));
    QVERIFY(list->width() >= list->minimumSizeHint().width());
    QVERIFY(list->height() >= list->minimumSizeHint().height());
    list->resize(700, 450);
    list->close();  // the size outlives the window
    m_window->endProgram();
    const IniFile ini = IniFile::load(home("pref.ini"));
    QCOMPARE(ini.value("INTERNET", "WIDTH"), QStringLiteral("700"));
    QCOMPARE(ini.value("INTERNET", "HEIGHT"), QStringLiteral("450"));

    // The assignment builds the new window before it destroys the old one. Form_Load then reads
    // the size from the pref.ini that endProgram() has just written.
    m_window = std::make_unique<MainWindow>();
    m_window->Form_Load(std::nullopt);
    action("mnuOptInt")->trigger();
    list = m_window->findChild<QWidget*>(QStringLiteral("frmInt"));
    QVERIFY(list);
    QCOMPARE(list->size(), QSize(700, 450));
  }

  void endRequestWaitsForStartUpAndDialogs() {
    QStringList log;
    EndRequest end([&log] { log << QStringLiteral("end"); });
    // A request made before started() is only remembered; started() then carries it out directly,
    // without waiting for the event loop.
    end.request();  // during start-up
    QVERIFY(log.isEmpty());
    end.started();
    QCOMPARE(log, QStringList{QStringLiteral("end")});

    EndRequest inDialog([&log] { log << QStringLiteral("end in dialog"); });
    inDialog.started();
    QDialog dialog;
    // Queued before exec(), so it fires inside the dialog's own event loop.
    QTimer::singleShot(0, &dialog, [&] { inDialog.request(); });
    dialog.exec();  // closed by the request, as if cancelled
    log << QStringLiteral("dialog done");
    // The callback must wait until the code behind exec() has finished. The expected order is
    // therefore "dialog done" before "end in dialog".
    QTRY_COMPARE(log.size(), 3);
    QCOMPARE(log, (QStringList{QStringLiteral("end"), QStringLiteral("dialog done"),
                               QStringLiteral("end in dialog")}));
  }

  void aboutAndHelp() {
    m_window->Form_Load(std::nullopt);
    m_window->show();
    action("mnuOptOnTop")->trigger();
    QVERIFY(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Changing window flags hides a widget in Qt, so the command has to show the window again.
    QVERIFY(m_window->isVisible());
    bool checked = false;
    // The About window is modal and keeps trigger() from returning until it is closed, so the
    // checks are queued beforehand. A failed check would leave only the lambda, hence the flag
    // tested afterwards.
    QTimer::singleShot(0, this, [&] {
      QWidget* about = QApplication::activeModalWidget();
      QVERIFY(about);
      QCOMPARE(about->objectName(), QStringLiteral("frmWhat"));
      QCOMPARE(about->windowTitle(), QStringLiteral("About"));
      QVERIFY(about->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      auto* tabs = about->findChild<QTabWidget*>(QStringLiteral("tabMain"));
      QCOMPARE(tabs->currentIndex(), 0);
      QCOMPARE(tabs->tabText(1), QStringLiteral("What's New"));
      // The version is the build's, not a copy written into the window.
      auto* name = about->findChild<QLabel*>(QStringLiteral("lbl1"));
      QVERIFY(name);
      QCOMPARE(name->text(), QStringLiteral("Ovisto v") + buildinfo::version());
      QVERIFY(!buildinfo::version().isEmpty());
      // Link 1 of the About window leads to the first address expected in m_opened.
      qobject_cast<AboutDialog*>(about)->lbl_Click(1);
      checked = true;
      auto* close = about->findChild<QPushButton*>(QStringLiteral("cmdClose"));
      QVERIFY(close);
      QVERIFY(close->isVisible());
      QTest::mouseClick(close, Qt::LeftButton);
      QVERIFY(!about->isVisible());
    });
    action("mnuHelpAb")->trigger();
    QVERIFY(checked);
    action("mnuHelpH")->trigger();
    m_window->lbl_Click(2);
    m_window->lbl_Click(3);
    const QString site = buildinfo::website();
    // Four actions give three addresses: label 1 in About, the Help command and label 3. Label 2
    // must open nothing.
    QCOMPARE(m_opened, (QStringList{site + QStringLiteral("/ovisto/"),
                                    site + QStringLiteral("/ovisto/help.html"),
                                    site + QStringLiteral("/ovisto/http.html")}));
  }

  void menusOpenWithAltAndTheirLetter_data() {
    QTest::addColumn<QByteArray>("languageFile");
    QTest::addColumn<QString>("menuName");
    QTest::addColumn<int>("key");
    QTest::newRow("Options") << QByteArray() << "mnuOpt" << int(Qt::Key_O);
    QTest::newRow("Favorites") << QByteArray() << "mnuFav" << int(Qt::Key_F);
    QTest::newRow("View") << QByteArray() << "mnuView" << int(Qt::Key_V);
    QTest::newRow("Help") << QByteArray() << "mnuHelp" << int(Qt::Key_H);
    // A translator's "&" marks the letter, as in the built-in captions.
    QTest::newRow("lan.ini &") << QByteArray("[MAIN]\r\nOPTION=O&ptionen\r\n") << "mnuOpt"
                               << int(Qt::Key_P);
  }
  void menusOpenWithAltAndTheirLetter() {
    QFETCH(QByteArray, languageFile);
    QFETCH(QString, menuName);
    QFETCH(int, key);
    // The captions are applied by Form_Load, so the file has to be there first. In the lan.ini row
    // "O&ptionen" moves the letter from O to P.
    if (!languageFile.isEmpty()) writeFile("lan.ini", languageFile);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    // Shortcuts are delivered only to the active window; being exposed is not enough.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QMenu* m = menu(menuName.toLatin1().constData());
    QVERIFY(!m->isVisible());
    QTest::keyClick(m_window.get(), Qt::Key(key), Qt::AltModifier);
    QTRY_VERIFY(m->isVisible());
    m->close();
  }

  void languageFileCaptionsKeepTheirAmpersand() {
    // The file holds ü as the single byte 0xFC, while the expected text spells it in UTF-8. "&&"
    // stands for a literal ampersand and has to stay doubled in the action's text.
    writeFile("lan.ini", "[MAIN]\r\nOPTION=&Optionen\r\nexit=&Beenden && Tsch\xfc\x73\r\n");
    m_window->Form_Load(std::nullopt);
    QCOMPARE(menu("mnuOpt")->title(), QStringLiteral("&Optionen"));
    QCOMPARE(action("mnuOptExit")->text(), QString::fromUtf8("&Beenden && Tsch\xc3\xbcs"));
  }

  void viewerCommandsHaveShortcuts_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("expected");
    // The expected column is a small code read by the test: "fetch", "picture" with a number,
    // "save" with a dialog filter, "original size", or "ended".
    QTest::newRow("F5") << QKeySequence(Qt::Key_F5) << "fetch";
    QTest::newRow("Ctrl+R") << QKeySequence(Qt::CTRL | Qt::Key_R) << "fetch";
    QTest::newRow("Alt+Left") << QKeySequence(Qt::ALT | Qt::Key_Left) << "picture 1";
    QTest::newRow("Alt+Right") << QKeySequence(Qt::ALT | Qt::Key_Right) << "picture 1";
    QTest::newRow("Ctrl+S") << QKeySequence(Qt::CTRL | Qt::Key_S)
                            << "save Bitmap (*.bmp)|*.bmp|GIF (*.gif)|*.gif|JPEG (*.jpg)|*.jpg|";
    QTest::newRow("Ctrl+Shift+S") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)
                                  << "save Ovisto Movie (*.ovm)|*.ovm|";
    QTest::newRow("Ctrl+O") << QKeySequence(Qt::CTRL | Qt::Key_O) << "original size";
    QTest::newRow("Ctrl+Q") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "ended";
  }
  void viewerCommandsHaveShortcuts() {
    QFETCH(QKeySequence, keys);
    QFETCH(QString, expected);
    m_window->Form_Load(std::nullopt);
    WebCam* cam = m_window->cam();
    // The test asks only whether a fetch has begun, so nothing needs to answer at this address.
    cam->setUrl(QStringLiteral("127.0.0.1:9/none.jpg"));
    // Two pictures in the history, the newest shown: Back and Forward both
    // land on the first (Forward wraps).
    QVERIFY(cam->AddFetchedPicture(bitmapOf(testPicture(1)), QStringLiteral("a.example/1.bmp")));
    QVERIFY(cam->AddFetchedPicture(bitmapOf(testPicture(2)), QStringLiteral("a.example/2.bmp")));
    QCOMPARE(cam->history().current(), 2);
    // The toolbar may be hidden: the keys still work.
    action("mnuViewTb")->trigger();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QSignalSpy ended(m_window.get(), &MainWindow::ended);
    QTest::keySequence(m_window.get(), keys);
    if (expected == QLatin1String("fetch")) {
      QVERIFY(cam->fetching());
    } else if (expected.startsWith(QLatin1String("picture "))) {
      // "picture " is eight characters long, so mid(8) leaves the number; in the same way mid(5)
      // cuts "save " off the filter.
      QCOMPARE(cam->history().current(), expected.mid(8).toInt());
    } else if (expected.startsWith(QLatin1String("save "))) {
      // No file name is queued, so the save goes no further than its dialog, and the filter tells
      // which of the two save commands ran.
      QCOMPARE(m_dialogs->calls.size(), 1);
      QCOMPARE(m_dialogs->calls.last().kind, QStringLiteral("save"));
      QCOMPARE(m_dialogs->calls.last().filter, expected.mid(5));
    } else if (expected == QLatin1String("original size")) {
      QVERIFY(action("mnuViewOSize")->isChecked());
      QVERIFY(cam->OriginalSize());
    } else {
      QCOMPARE(ended.size(), 1);
    }
  }

  void disabledToolbarCommandsStayOutOfReachOfTheKeys() {
    m_window->Form_Load(std::nullopt);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // A picture to save, in the thumbnail view, which disables Save.
    QVERIFY(m_window->cam()->AddFetchedPicture(bitmapOf(testPicture(1)), "127.0.0.1/a.bmp"));
    m_window->cam()->runToolBarCommand(ViewerToolBar::ToggleView);
    // Confirms the precondition: if Save were still enabled in this view, the missing dialog below
    // would prove nothing.
    QVERIFY(!viewerparts::tbMain(*m_window->cam())->isButtonEnabled(ViewerToolBar::Save));
    QTest::keySequence(m_window.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
    QVERIFY(m_dialogs->calls.isEmpty());
  }

  void toolbarDropDownsOpenFromTheKeyboard_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Five buttons with two keys each give ten rows.
    for (const char* b : {"tbOpen", "tbSave", "tbTimer", "tbDelete", "tbPlayMovie"}) {
      QTest::addRow("%s Alt+Down", b) << b << int(Qt::Key_Down) << int(Qt::AltModifier);
      QTest::addRow("%s Menu", b) << b << int(Qt::Key_Menu) << int(Qt::NoModifier);
    }
  }
  void toolbarDropDownsOpenFromTheKeyboard() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto* b = m_window->findChild<QToolButton*>(button);
    QVERIFY(b);
    QVERIFY(b->menu());
    QVERIFY(b->focusPolicy() & Qt::TabFocus);
    b->setFocus();
    bool opened = false;
    // The open menu keeps keyClick() from returning, so the look at it is queued first and also
    // closes it. If the key opens nothing, opened stays false.
    QTimer::singleShot(0, this, [&] {
      opened = b->menu()->isVisible();
      b->menu()->close();
    });
    QTest::keyClick(b, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(opened);
  }

  void extraHeaderLabelOpensHelpOnALeftClickOnly_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("opens");
    QTest::newRow("left") << int(Qt::LeftButton) << true;
    QTest::newRow("right") << int(Qt::RightButton) << false;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false;
  }
  void extraHeaderLabelOpensHelpOnALeftClickOnly() {
    QFETCH(int, button);
    QFETCH(bool, opens);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    // Brings up the add-cam panel, without which the label would not be visible to click.
    findButton("opt0")->click();
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("lbl_3"));
    QVERIFY(label && label->isVisible());
    QTest::mouseClick(label, Qt::MouseButton(button));
    QCOMPARE(m_opened, opens
                           ? QStringList{buildinfo::website() + QStringLiteral("/ovisto/http.html")}
                           : QStringList());
  }

  void ownedWindowsBelongToTheMainWindow_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("owned");
    QTest::addColumn<bool>("onTop");
    QTest::newRow("Internet List") << "mnuOptInt"
                                   << "frmInt" << false;
    QTest::newRow("Internet List, on top") << "mnuOptInt"
                                           << "frmInt" << true;
    QTest::newRow("Manage Favorites") << "mnuFavMan"
                                      << "frmMan" << false;
    QTest::newRow("Manage Favorites, on top") << "mnuFavMan"
                                              << "frmMan" << true;
  }
  void ownedWindowsBelongToTheMainWindow() {
    QFETCH(QString, command);
    QFETCH(QString, owned);
    QFETCH(bool, onTop);
    m_window->Form_Load(std::nullopt);
    // A fixed geometry, so that the centre compared below does not depend on where the window
    // would otherwise open.
    m_window->setGeometry(100, 80, 900, 620);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    if (onTop) action("mnuOptOnTop")->trigger();
    action(command.toLatin1().constData())->trigger();
    auto* w = m_window->findChild<QWidget*>(owned);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->isWindow());
    // The transient parent tells the window system that the window belongs to the main one; being
    // a QObject child alone would not.
    QCOMPARE(w->windowHandle()->transientParent(), m_window->windowHandle());
    QCOMPARE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    // Both centres are taken from the frames, title bar included.
    const QPoint offset = w->frameGeometry().center() - m_window->frameGeometry().center();
    // Within rounding of odd sizes.
    QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    // Turned on or off later, the owned window follows.
    action("mnuOptOnTop")->trigger();
    // The command runs a second time in the on-top rows and a first time in the others, so the
    // flag ends as the opposite of onTop. The window must also be shown again after its flags
    // changed.
    QCOMPARE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint), !onTop);
    QVERIFY(w->isVisible());
  }

  void previewBringsTheMainWindowUp() {
    m_window->Form_Load(std::nullopt);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    action("mnuOptInt")->trigger();
    auto* list = m_window->findChild<InternetListWindow*>(QStringLiteral("frmInt"));
    QVERIFY(list);
    m_window->hide();  // as in the tray
    list->HTTP1_Finished(
        QStringLiteral("HTTP/1.0 200 OK\r\n\r\nSights\u00ffBig Ben\u00ff"
                       "127.0.0.1:9/ben.jpg"));
    auto* rows = list->findChild<QTreeWidget*>(QStringLiteral("lvwList"));
    QCOMPARE(rows->topLevelItemCount(), 1);
    rows->setCurrentItem(rows->topLevelItem(0));
    list->findChild<QPushButton*>(QStringLiteral("cmdPre"))->click();
    QCOMPARE(m_window->cam()->Url(), QStringLiteral("127.0.0.1:9/ben.jpg"));
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->isMinimized());
  }

  void chosenFavoriteShowsItsAddressOnce_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no scheme") << "cam.example/a.jpg"
                               << "http://cam.example/a.jpg";
    QTest::newRow("http") << "http://cam.example/a.jpg"
                          << "http://cam.example/a.jpg";
    QTest::newRow("https") << "https://cam.example/a.jpg"
                           << "https://cam.example/a.jpg";
    QTest::newRow("an address further on") << "cam.example/go?to=http://b.example/b.jpg"
                                           << "http://cam.example/go?to=http://b.example/b.jpg";
  }
  void chosenFavoriteShowsItsAddressOnce() {
    QFETCH(QString, url);
    QFETCH(QString, shown);
    m_window->Form_Load(std::nullopt);
    m_window->cList_AddFavorite(QStringLiteral("Fav"), url);
    // A new favorite is appended to the menu, so the last action is the one just added.
    menu("mnuFav")->actions().constLast()->trigger();
    QCOMPARE(gotoText(), shown);
  }

  void trayMenuShowsAndExits() {
    TrayIcon::overrideAvailability(true);
    m_window->Form_Load(std::nullopt);
    QMenu* menu = m_window->tray()->contextMenu();
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QStringLiteral("mnuTray"));
    QVERIFY(!m_window->isVisible());  // hidden, as in the tray
    menu->findChild<QAction*>(QStringLiteral("mnuTrayShow"))->trigger();
    QVERIFY(m_window->isVisible());
    QSignalSpy ended(m_window.get(), &MainWindow::ended);
    menu->findChild<QAction*>(QStringLiteral("mnuTrayExit"))->trigger();
    QCOMPARE(ended.size(), 1);
    QVERIFY(readFile("pref.ini").contains("TRAY=True"));  // the usual shutdown ran
  }

  void trayThatComesUpLaterGetsTheIcon() {
    TrayIcon::overrideAvailability(false);
    m_window->Form_Load(std::nullopt);
    TrayIcon* tray = m_window->tray();
    QVERIFY(tray->isShown());
    // isShown() reports that an icon is wanted, isPresent() that a notification area really holds
    // it. Here the first is true and the second is not, and the tool tip explains the difference.
    QVERIFY(!tray->isPresent());
    QAction* item = action("mnuViewTray");
    QVERIFY(item->isChecked());
    QCOMPARE(item->toolTip(),
             QStringLiteral("No system tray is running; the icon appears when one starts"));
    QVERIFY(menu("mnuOpt")->toolTipsVisible());
    QSignalSpy presence(tray, &TrayIcon::presenceChanged);
    TrayIcon::overrideAvailability(true);  // a panel with a notification area starts
    QTRY_VERIFY(tray->isPresent());
    // The icon's arrival must be announced exactly once, however long the wait took.
    QCOMPARE(presence.size(), 1);
    QVERIFY(item->toolTip() !=
            QStringLiteral("No system tray is running; the icon appears when one starts"));
    // Unticked, no tray is wanted and nothing is said.
    TrayIcon::overrideAvailability(false);
    item->trigger();
    QVERIFY(!tray->isPresent());
    QVERIFY(!item->toolTip().startsWith(QStringLiteral("No system tray")));
  }

  void lastFileFolderIsKeptBetweenRuns_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("plain") << "/home/u/cams" << QByteArray("LAST=/home/u/cams\r\n");
    // Stored as percent-encoded UTF-8: the space becomes %20, the euro sign %E2%82%AC, "=" %3D and
    // "%" itself %25, while the slashes stay as they are.
    QTest::newRow("spaces and others")
        << QString::fromUtf8("/home/u/\xd0\x9a\xd0\xb0\xd0\xbc \xe2\x82\xac=%")
        << QByteArray("LAST=/home/u/%D0%9A%D0%B0%D0%BC%20%E2%82%AC%3D%25\r\n");
  }
  void lastFileFolderIsKeptBetweenRuns() {
    QFETCH(QString, folder);
    QFETCH(QByteArray, stored);
    // The last folder is static and outlives the window, so it is cleared here against earlier
    // rows and again at the end for later ones.
    Dialogs::setLastFolder(QString());
    m_window->Form_Load(std::nullopt);
    QCOMPARE(Dialogs::lastFolder(), QString());
    Dialogs::setLastFolder(folder);  // a file was chosen there
    m_window->endProgram();
    const QByteArray pref = readFile("pref.ini");
    QVERIFY2(pref.contains("[FOLDERS]\r\n" + stored), pref.constData());
    QVERIFY(pref.contains("[VIEW]\r\n"));  // beside the usual sections

    // Forgets the folder in memory, so that the value found after the second Form_Load can only
    // have come from pref.ini.
    Dialogs::setLastFolder(QString());
    m_window = std::make_unique<MainWindow>();
    m_window->Form_Load(std::nullopt);
    QCOMPARE(Dialogs::lastFolder(), folder);
    Dialogs::setLastFolder(QString());
  }

  void webAddressesAreShownOthersAreFiles_data() {
    QTest::addColumn<bool>("atStartUp");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("camUrl");  // empty: taken as a file
    // The four texts run once as the start-up command and once as a later hand-off, since both
    // ways have to sort them alike.
    for (bool startUp : {true, false}) {
      const char* when = startUp ? "start-up" : "hand-off";
      QTest::addRow("%s http", when) << startUp << "http://127.0.0.1:9/a.jpg"
                                     << "127.0.0.1:9/a.jpg";
      QTest::addRow("%s HTTPS", when) << startUp << "HTTPS://127.0.0.1:9/b.jpg"
                                      << "HTTPS://127.0.0.1:9/b.jpg";
      QTest::addRow("%s ftp is a path", when) << startUp << "ftp://127.0.0.1/c.jpg"
                                              << "";
      QTest::addRow("%s http: without slashes", when) << startUp << "http:c.jpg"
                                                      << "";
    }
  }
  void webAddressesAreShownOthersAreFiles() {
    QFETCH(bool, atStartUp);
    QFETCH(QString, text);
    QFETCH(QString, camUrl);
    writeFile("list.dat", kList);
    if (atStartUp) {
      m_window->Form_Load(text);
    } else {
      m_window->Form_Load(std::nullopt);
      m_window->txtCom_Change(text);
    }
    if (camUrl.isEmpty()) {
      // A text taken as a file is tried as a cam list and refused, and neither the cam nor the
      // hint in the goto bar changes.
      QCOMPARE(m_dialogs->messages(), QStringList{QStringLiteral("Not a valid Zipped Cam List.")});
      QCOMPARE(m_window->cam()->Url(), QString());
      QCOMPARE(gotoText(), QStringLiteral("URL or WebCam Name"));
    } else {
      QCOMPARE(m_dialogs->messages(), QStringList());
      QCOMPARE(gotoText(), text);
      // Compared without regard to case, so the row does not fix how the cam spells an upper-case
      // scheme.
      QCOMPARE(m_window->cam()->Url().toLower(), camUrl.toLower());
      QVERIFY(m_window->cam()->fetching());
    }
    // Neither path may add to the two cams of kList or replace them.
    QCOMPARE(m_window->camList()->store().camCount(), size_t(2));
  }

 private:
  // Loaded and shown with a notification area, then minimised.
  void minimiseWithATray() {
    // Returns without processing further events, so the move to the tray may still be pending. The
    // test that unticks the icon during the minimise depends on this.
    TrayIcon::overrideAvailability(true);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->setWindowState(Qt::WindowMinimized);
  }

  QAction* action(const char* name) { return menuAction(*m_window, name); }
  QMenu* menu(const char* name) {
    return m_window->menuBar()->findChild<QMenu*>(QString::fromLatin1(name));
  }
  // Callers use the result without a check, so a wrong name stops the run with that name instead
  // of a null pointer. findButton() and manager() do return null when nothing matches.
  QWidget* widget(const char* name) {
    auto* w = m_window->findChild<QWidget*>(QString::fromLatin1(name));
    if (!w) qFatal("no widget %s", name);
    return w;
  }
  QAbstractButton* findButton(const char* name) {
    return m_window->findChild<QAbstractButton*>(QString::fromLatin1(name));
  }
  QString gotoText() {
    return m_window->findChild<QComboBox*>(QStringLiteral("cmbUrl"))->currentText();
  }
  FavoritesDialog* manager() {
    return m_window->findChild<FavoritesDialog*>(QStringLiteral("frmMan"));
  }
  // Collects the captions in menu order. The visibility test leaves out item 0, which stays in the
  // menu hidden when there are no favorites.
  QStringList visibleFavorites() {
    QStringList out;
    for (QAction* a : menu("mnuFav")->actions())
      if (a->objectName().startsWith(QLatin1String("mnuFavGo")) && a->isVisible()) out << a->text();
    return out;
  }

  // Declared before the window, so that even without cleanup() it is destroyed after it.
  std::unique_ptr<ScriptedDialogs> m_dialogs;
  std::unique_ptr<MainWindow> m_window;
  // Addresses the window of init() asked to open, in order.
  QStringList m_opened;
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
