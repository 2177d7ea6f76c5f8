/*
 * Drives a real main window in a fresh program folder and checks the wall: what opens it, which
 * cams it takes, and how it is stored in and restored from the [WALL] section of pref.ini. A test
 * that needs a second program run closes the window, which writes pref.ini, and then calls start()
 * again, so the state passes from run to run through the files. Dialogs are answered by a script
 * that has to exist as long as the window does.
 */
#include <QMenuBar>
#include <QtTest>

#include "app/MainWindow.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "support/HomeFiles.h"
#include "support/MainWindowTest.h"
#include "support/ScriptedDialogs.h"
#include "support/ViewerParts.h"
#include "viewer/TextStrip.h"
#include "wall/TileFeed.h"
#include "wall/WallTile.h"
#include "wall/WallWindow.h"

namespace {

// Two categories; no cam answers (port 9 on loopback), which the wall shows as errors.
const QByteArray kList =
    "Cities\xff"
    "Boston\xff"
    "127.0.0.1:9/boston.jpg\xff"
    "Cities\xff"
    "Paris\xff"
    "127.0.0.1:9/paris.jpg\xff"
    "Sights\xff"
    "Big Ben\xff"
    "127.0.0.1:9/ben.jpg\xff";

}  // namespace

class TestWallApp : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Runs before each test. The folder is emptied first, or a pref.ini written by the previous test
  // would open its wall here.
  void init() {
    QDir(programdir::path()).removeRecursively();
    QDir().mkpath(programdir::path());
    writeFile("list.dat", kList);
    m_dialogs = std::make_unique<ScriptedDialogs>();
  }
  // The window goes before the dialogs, so the script is still in place for anything it asks while
  // closing down.
  void cleanup() {
    m_window.reset();
    m_dialogs.reset();
  }

  void wallFromTheViewMenuTheTreeAndTheFavorites() {
    start();
    QVERIFY(!m_window->wall());
    // Chosen before the wall exists, so the period checked below can be seen to come from the
    // viewer.
    viewerparts::chooseRefresh(*m_window->cam(), 15);
    // Ctrl+W is the desktop's "close"; the wall has Ctrl+Shift+W.
    QTest::keyClick(m_window.get(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!m_window->wall());
    QCOMPARE(action("mnuViewWall")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+W")));
    QTest::keyClick(m_window.get(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m_window->wall());
    QVERIFY(m_window->wall()->isVisible());
    QCOMPARE(m_window->wall()->period(), 15);  // the viewer's period
    QVERIFY(m_window->wall()->tiles().isEmpty());

    Q_EMIT m_window->camList()->ShowAsWall(
        {{"Boston", "127.0.0.1:9/boston.jpg"}, {"Paris", "127.0.0.1:9/paris.jpg"}});
    QCOMPARE(names(), (QStringList{"Boston", "Paris"}));

    m_window->cList_AddFavorite("Ben", "http://127.0.0.1:9/ben.jpg");
    action("mnuFavWall")->trigger();
    QCOMPARE(names(), QStringList{"Ben"});
    QCOMPARE(m_window->wall()->cams().at(0).url, QString("127.0.0.1:9/ben.jpg"));
  }

  void doubleClickOpensTheCamInTheViewer() {
    start();
    Q_EMIT m_window->camList()->ShowAsWall({{"Paris", "127.0.0.1:9/paris.jpg"}});
    // Minimized on purpose: the double click has to bring the window back as well as switch its
    // cam.
    m_window->showMinimized();
    QTest::mouseDClick(m_window->wall()->tiles().at(0), Qt::LeftButton);
    QCOMPARE(m_window->cam()->Url(), QString("127.0.0.1:9/paris.jpg"));
    QVERIFY(viewerparts::lbl(*m_window->cam())->Tag().startsWith("  Connecting to 127.0.0.1:9"));
    QVERIFY(!m_window->isMinimized());
    QCOMPARE(m_window->windowTitle(), QString("Ovisto - Paris"));
  }

  void wallReopensAtStart() {
    start();
    Q_EMIT m_window->camList()->ShowAsWall(
        {{"Boston", "127.0.0.1:9/boston.jpg"}, {"Paris", "127.0.0.1:9/paris.jpg"}});
    // Set on the wall itself, so the 7 in pref.ini can only be the wall's own period.
    m_window->wall()->setPeriod(7);
    m_window->close();
    const IniFile ini = IniFile::load(home("pref.ini"));
    QCOMPARE(ini.value("WALL", "OPEN"), QString("True"));
    QCOMPARE(ini.value("WALL", "PERIOD"), QString("7"));
    QCOMPARE(ini.value("WALL", "COUNT"), QString("2"));
    // The keys count from 0: with COUNT=2 the cams are URL0 and URL1, and Paris is the second.
    QCOMPARE(ini.value("WALL", "URL1"), QString("127.0.0.1:9/paris.jpg"));

    start();
    QVERIFY(m_window->wall());
    QVERIFY(m_window->wall()->isVisible());
    QCOMPARE(names(), (QStringList{"Boston", "Paris"}));
    QCOMPARE(m_window->wall()->period(), 7);
    // Closed at exit: not reopened, and its cams are kept for the next time.
    m_window->wall()->close();
    m_window->close();
    start();
    QVERIFY(!m_window->wall());
    QTest::keyClick(m_window.get(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(names(), (QStringList{"Boston", "Paris"}));
    QCOMPARE(m_window->wall()->period(), 7);
  }

  void unknownCamsAreDroppedAtStart() {
    writeFile("pref.ini",
              "[WALL]\r\nOPEN=True\r\nCOUNT=3\r\nURL0=127.0.0.1:9/ben.jpg\r\n"
              "URL1=gone.example/x.jpg\r\nURL2=http://127.0.0.1:9/paris.jpg\r\n");
    start();
    QVERIFY(m_window->wall());
    QCOMPARE(names(), (QStringList{"Big Ben", "Paris"}));
  }

  // The wall comes back where it was; a place off every screen is brought onto one.
  void wallKeepsItsPlaceOnScreen() {
    start();
    action("mnuViewWall")->trigger();
    const QRect available = m_window->wall()->screen()->availableGeometry();
    QVERIFY(available.contains(m_window->wall()->frameGeometry()));  // first open: on screen
    // Offset from the corner of the available area, which need not start at 0,0.
    const QRect place(available.topLeft() + QPoint(40, 30), QSize(420, 260));
    m_window->wall()->setGeometry(place);
    m_window->close();
    const IniFile ini = IniFile::load(home("pref.ini"));
    QCOMPARE(ini.value("WALL", "LEFT"), QString::number(place.x()));
    QCOMPARE(ini.value("WALL", "TOP"), QString::number(place.y()));
    QCOMPARE(ini.value("WALL", "WIDTH"), QString("420"));
    QCOMPARE(ini.value("WALL", "HEIGHT"), QString("260"));
    start();
    action("mnuViewWall")->trigger();
    QCOMPARE(m_window->wall()->geometry(), place);
    // Closing writes pref.ini, so it has to happen before the test puts its own file there.
    m_window->close();

    // The section has no COUNT, so the wall reopens empty. Only the position is out of range: the
    // wall is moved and keeps its 420 by 260.
    writeFile("pref.ini",
              "[WALL]\r\nOPEN=True\r\nLEFT=-5000\r\nTOP=9000\r\nWIDTH=420\r\nHEIGHT=260\r\n");
    start();
    QVERIFY(m_window->wall());
    QVERIFY(available.contains(m_window->wall()->geometry()));
    QCOMPARE(m_window->wall()->size(), QSize(420, 260));
  }

  // Exit Without Saving keeps the cam list as it was; the preferences, the
  // wall's among them, are still written.
  void exitWithoutSavingKeepsTheOtherSections() {
    start();
    Q_EMIT m_window->camList()->ShowAsWall({{"Paris", "127.0.0.1:9/paris.jpg"}});
    // Changes the list in memory, so the byte comparison below would fail if the exit wrote
    // list.dat.
    m_window->camList()->AddCam("New", "127.0.0.1:9/new.jpg", "Cities");
    // Queued before the trigger, because the question is asked while the action runs.
    m_dialogs->answers << Dialogs::Answer::Yes;
    action("mnuOptExitWO")->trigger();
    QCOMPARE(readFile("list.dat"), kList);
    // init() left no pref.ini, so these values were written by this exit.
    const IniFile ini = IniFile::load(home("pref.ini"));
    QCOMPARE(ini.value("VIEW", "LIST"), QString("True"));
    QCOMPARE(ini.value("FAVORITES", "COUNT"), QString("0"));
    QCOMPARE(ini.value("WALL", "URL0"), QString("127.0.0.1:9/paris.jpg"));
  }

 private:
  void start() { startMainWindow(m_window); }
  QAction* action(const char* name) { return menuAction(*m_window, name); }
  // Needs an open wall: it goes through wall() without a null check.
  QStringList names() const {
    QStringList out;
    for (const WallCam& c : m_window->wall()->cams()) out << c.name;
    return out;
  }

  // Declared before the window so that it is also destroyed after it, the same order as in
  // cleanup().
  std::unique_ptr<ScriptedDialogs> m_dialogs;
  std::unique_ptr<MainWindow> m_window;
};

QTEST_MAIN(TestWallApp)
#include "tst_wallapp.moc"
