/*
 * Checks what the main window remembers between runs and how it lays itself out. The first tests
 * call the parts directly: reading and writing the [WINDOW] section, clamping a rectangle to a
 * screen, and the layout arithmetic. The later ones start a whole window on a pref.ini and
 * list.dat written beforehand, act on it with keys, menu actions and mouse events, and look at its
 * widgets or at the file it leaves. The layout arithmetic uses units of 15 to a pixel, while the
 * widgets and pref.ini use pixels.
 */
#include <QComboBox>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTcpServer>
#include <QTreeView>
#include <QtTest>

#include "app/ColumnSplitter.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "app/WindowPrefs.h"
#include "camlist/CamTreeModel.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "display/ImageView.h"
#include "support/MainWindowTest.h"
#include "support/ScriptedDialogs.h"
#include "support/ViewerParts.h"
#include "viewer/RefreshMenu.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"

using OptRect = std::optional<QRect>;
using OptInt = std::optional<int>;
// Lets the data tables carry optional columns, which pass through Qt's meta type system. An empty
// optional there means that the key is missing or its value was refused.
Q_DECLARE_METATYPE(OptRect)
Q_DECLARE_METATYPE(OptInt)

namespace {

QString prefPath() { return programdir::file(QStringLiteral("pref.ini")); }

// Call it before start(), which reads the file. The file is closed on return, so the bytes are on
// hand by then. A failed QVERIFY leaves this helper only: the test is marked as failed but its
// next lines still run.
void writePref(const QByteArray& bytes) {
  QFile f(prefPath());
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// One record of category, name and address, each ended by the byte 0xff. The literals are split
// after "\xff" because a hex escape takes in every hex digit that follows: joined to "Boston" or
// "cam", it would swallow the B or the "ca".
void writeList() {
  QFile f(programdir::file(QStringLiteral("list.dat")));
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(
      "Cities\xff"
      "Boston, MA\xff"
      "cam.example/boston.jpg\xff");
}

// Port 0 lets the system pick a free port. The server is gone when the function returns, so
// connecting there is refused at once and needs no network. Nothing reserves the port afterwards.
quint16 closedPort() {
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  return closed.serverPort();
}

// Drags the handle by dx pixels, as a pointer would: fixed on the screen while
// the handle follows it.
void dragBy(QWidget* handle, int dx) {
  // The screen position is taken once, before the press, and turned into the handle's own
  // coordinates anew for each event, since the handle may have moved in between. With dx = 60 the
  // move arrives at +30 and the release at +60, so the second half of the way counts only if the
  // handle also acts on the release. The events are delivered directly, and the caller can check
  // the result on return.
  const QPoint from = handle->rect().center();
  const QPoint global = handle->mapToGlobal(from);
  QTest::mousePress(handle, Qt::LeftButton, {}, from);
  const auto send = [handle](QEvent::Type type, QPoint at, Qt::MouseButton button,
                             Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(handle->mapFromGlobal(at)), QPointF(at), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
  };
  send(QEvent::MouseMove, global + QPoint(dx / 2, 0), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, global + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
}

}  // namespace

class TestWindowState : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Runs before each test. Without a pref.ini a window starts with its defaults, so a test writes
  // just the keys it is about.
  void init() {
    QDir(programdir::path()).removeRecursively();
    QDir().mkpath(programdir::path());
    m_dialogs = std::make_unique<ScriptedDialogs>();
  }
  // The window may still ask something while it is destroyed, so the scripted dialogs outlive it.
  void cleanup() {
    m_window.reset();
    m_dialogs.reset();
  }

  void readingTheSection_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<OptRect>("geometry");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<OptInt>("listWidth");
    QTest::addColumn<OptInt>("period");
    QTest::addColumn<QString>("cam");
    // A negative LEFT is valid, as on a screen to the left of the primary one. The cam is kept
    // whole, with the \x01 and the text after it.
    QTest::newRow("everything")
        << QByteArray(
               "LEFT=-20\r\nTOP=30\r\nWIDTH=700\r\nHEIGHT=500\r\nMAXIMIZED=True\r\n"
               "LISTWIDTH=250\r\nPERIOD=45\r\nCAM=cam.example/a.jpg\x01X: y\r\n")
        << OptRect(QRect(-20, 30, 700, 500)) << true << OptInt(250) << OptInt(45)
        << QString("cam.example/a.jpg\x01X: y");
    QTest::newRow("missing section")
        << QByteArray() << OptRect() << false << OptInt() << OptInt() << QString();
    QTest::newRow("geometry needs all four")
        << QByteArray("LEFT=1\r\nTOP=2\r\nWIDTH=3\r\n") << OptRect() << false << OptInt()
        << OptInt() << QString();
    // One bad number costs the whole geometry: LEFT=a discards it although the other three are
    // fine. An unknown word for MAXIMIZED reads as false, and a negative list width or a period of
    // 0 counts as not set.
    QTest::newRow("broken numbers")
        << QByteArray(
               "LEFT=a\r\nTOP=2\r\nWIDTH=300\r\nHEIGHT=200\r\nMAXIMIZED=perhaps\r\n"
               "LISTWIDTH=-5\r\nPERIOD=0\r\n")
        << OptRect() << false << OptInt() << OptInt() << QString();
    // Numbers that parse can still be refused: the width takes the geometry with it, and 40000 is
    // too long a period.
    QTest::newRow("absurd sizes")
        << QByteArray("LEFT=0\r\nTOP=0\r\nWIDTH=99999999\r\nHEIGHT=200\r\nPERIOD=40000\r\n")
        << OptRect() << false << OptInt() << OptInt() << QString();
  }
  void readingTheSection() {
    QFETCH(QByteArray, section);
    const WindowPrefs p = WindowPrefs::read(IniFile("[WINDOW]\r\n" + section));
    QTEST(p.geometry, "geometry");
    QTEST(p.maximized, "maximized");
    QTEST(p.listWidth, "listWidth");
    QTEST(p.period, "period");
    QTEST(p.cam, "cam");
  }

  // Compares the bytes, so the order of the keys and the CRLF line ends count too. The missing
  // section is added at the end and the two before it stay as they were.
  void writingLeavesTheOtherSectionsAlone() {
    IniFile ini("[VIEW]\r\nLIST=False\r\n[FAVORITES]\r\nCOUNT=0\r\n");
    WindowPrefs p;
    p.geometry = QRect(5, 6, 700, 500);
    p.listWidth = 200;
    p.period = 7;
    p.cam = QStringLiteral("cam.example/a.jpg");
    p.keepAspect = false;
    p.write(ini);
    QCOMPARE(ini.toBytes(), QByteArray("[VIEW]\r\nLIST=False\r\n[FAVORITES]\r\nCOUNT=0\r\n"
                                       "[WINDOW]\r\nLEFT=5\r\nTOP=6\r\nWIDTH=700\r\nHEIGHT=500\r\n"
                                       "MAXIMIZED=False\r\nLISTWIDTH=200\r\nPERIOD=7\r\n"
                                       "CAM=cam.example/a.jpg\r\nASPECT=False\r\n"));
    const WindowPrefs back = WindowPrefs::read(ini);
    QCOMPARE(back.geometry, p.geometry);
    // Optional, so that a stored "False" can be told from a key that is not there.
    QCOMPARE(back.keepAspect, std::optional<bool>(false));
  }

  // The screen is 1920 by 1080 at 0,0. A window that fits keeps its size and is moved just far
  // enough: 1920 - 800 gives the left edge 1120, and 1080 - 600 gives the top 480. One that is too
  // large is first cut to the screen, which leaves only 0,0 for it.
  void clampingToTheScreen_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("clamped");
    QTest::newRow("inside") << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
    QTest::newRow("off the right edge") << QRect(1500, 100, 800, 600) << QRect(1120, 100, 800, 600);
    QTest::newRow("above and left") << QRect(-300, -50, 800, 600) << QRect(0, 0, 800, 600);
    QTest::newRow("larger than the screen") << QRect(10, 10, 2500, 1400) << QRect(0, 0, 1920, 1080);
    QTest::newRow("on a screen that is gone")
        << QRect(4000, 2000, 800, 600) << QRect(1120, 480, 800, 600);
  }
  void clampingToTheScreen() {
    QFETCH(QRect, window);
    QFETCH(QRect, clamped);
    QCOMPARE(clampToScreen(window, QRect(0, 0, 1920, 1080)), clamped);
  }

  void wideListLayout() {
    mainlayout::Input in;
    in.width = 12000;
    in.height = 6000;
    const mainlayout::Result standard = mainlayout::place(in);
    // 2415 and 60 units are 161 and 4 pixels, the numbers the splitter test finds on the real
    // widgets.
    QCOMPARE(standard.splitter, QRect(2415, 0, 60, 6000 - 680));
    in.listWidth = 4000;
    const mainlayout::Result wide = mainlayout::place(in);
    QCOMPARE(wide.list.width(), 4000);
    // The viewer begins after the list and the splitter, 4000 + 60, and gives up the room on its
    // left: its right edge stays.
    QCOMPARE(wide.viewer.left(), 4060);
    QCOMPARE(wide.viewer.right(), standard.viewer.right());
    // The two tabs overlap slightly in the middle: each is 2007 wide, half of 4000 and 7 more, so
    // the second starts at 4000 - 2007 = 1993.
    QCOMPARE(wide.tabList, QRect(0, wide.list.height(), 2007, 345));
    QCOMPARE(wide.tabAdd, QRect(1993, wide.list.height(), 2007, 345));
    // The least width of 8670 includes the standard list of 2415. Another list width takes its
    // place, giving 10255, and a hidden list leaves 6255.
    QCOMPARE(wide.minWidth, 8670 - 2415 + 4000);
    in.listShown = false;
    QCOMPARE(mainlayout::place(in).minWidth, 8670 - 2415);
    // The list may use what the rest does not need. In 12000 that is 12000 - 6255 = 5745, so 5000
    // passes, 11000 is cut to 5745, and 100 is raised to the minimum.
    QCOMPARE(mainlayout::allowedListWidth(100, 12000), mainlayout::kMinListWidth);
    QCOMPARE(mainlayout::allowedListWidth(5000, 12000), 5000);
    QCOMPARE(mainlayout::allowedListWidth(11000, 12000), 12000 - (8670 - 2415));
  }

  void restoredAtStartAndStoredAtExit() {
    writeList();
    const quint16 port = closedPort();
    // Same file name as the cam in the list but another host, so it has no name there and the
    // title has to show the address.
    const QString cam = QString("127.0.0.1:%1/boston.jpg").arg(port);
    writePref(
        "[WINDOW]\r\nLEFT=40\r\nTOP=30\r\nWIDTH=700\r\nHEIGHT=520\r\nLISTWIDTH=200\r\n"
        "PERIOD=7\r\nASPECT=False\r\nCAM=" +
        cam.toLatin1() + "\r\n");
    start();
    QCOMPARE(m_window->geometry(), QRect(40, 30, 700, 520));
    QCOMPARE(m_window->camList()->width(), 200);
    // The list's 200 pixels and the splitter's 4.
    QCOMPARE(widget("Cam")->x(), 200 + 4);
    QCOMPARE(m_window->cam()->RefreshPeriod(), 7);
    // 7 seconds is not one of the menu's own periods, so the custom item is ticked and shows the
    // value.
    QCOMPARE(viewerparts::mnuTmr(*m_window->cam())->ticked(), RefreshMenu::kCustom);
    QCOMPARE(viewerparts::mnuTmr(*m_window->cam())->item(RefreshMenu::kCustom)->text(),
             QString("7 sec(s)"));
    QVERIFY(!action("mnuViewAspect")->isChecked());
    QVERIFY(!m_window->cam()->KeepAspectRatio());
    QCOMPARE(m_window->cam()->Url(), cam);
    QCOMPARE(gotoText(), "http://" + cam);
    QCOMPARE(m_window->windowTitle(), "Ovisto - http://" + cam);
    QVERIFY(viewerparts::lbl(*m_window->cam())->Tag().startsWith("  Connecting to 127.0.0.1"));

    // The period, the aspect choice and the geometry all change, so values merely left over from
    // the first file would fail. The list width is not touched and must come back as the same 200
    // pixels.
    viewerparts::chooseRefresh(*m_window->cam(), 45);
    action("mnuViewAspect")->trigger();
    m_window->setGeometry(60, 50, 720, 540);
    m_window->close();
    const WindowPrefs stored = WindowPrefs::read(IniFile::load(prefPath()));
    QCOMPARE(stored.geometry, OptRect(QRect(60, 50, 720, 540)));
    QCOMPARE(stored.listWidth, OptInt(200));
    QCOMPARE(stored.period, OptInt(45));
    QCOMPARE(stored.keepAspect, std::optional<bool>(true));
    QCOMPARE(stored.cam, cam);
    // The VIEW section keeps exactly its seven keys.
    QVERIFY(IniFile::load(prefPath())
                .toBytes()
                .contains("[VIEW]\r\nLIST=True\r\nTB=True\r\nGOTO=True\r\nNEW=True\r\nTRAY=True\r\n"
                          "OSIZE=False\r\nONTOP=False\r\n[FAVORITES]\r\n"));
  }

  // The counterpart to the custom period above: 10 has an item of its own, which is ticked, and
  // the custom item keeps its plain text.
  void aPresetPeriodTicksItsItem() {
    writePref("[WINDOW]\r\nPERIOD=10\r\n");
    start();
    QCOMPARE(viewerparts::mnuTmr(*m_window->cam())->ticked(), 10);
    QCOMPARE(viewerparts::mnuTmr(*m_window->cam())->item(RefreshMenu::kCustom)->text(),
             QString("Custom"));
  }

  void windowLargerThanTheScreenIsClamped() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Too far right, too high and too wide, but with a height that fits. The width must shrink to
    // the screen's, the position must move to its corner, and the 300 must stay.
    writePref(QString("[WINDOW]\r\nLEFT=%1\r\nTOP=-40\r\nWIDTH=%2\r\nHEIGHT=300\r\n")
                  .arg(screen.right() - 100)
                  .arg(screen.width() + 500)
                  .toLatin1());
    start();
    // The window system may still shift it by its frame.
    const QRect placed = m_window->geometry();
    QCOMPARE(placed.size(), QSize(screen.width(), 300));
    QVERIFY(placed.left() >= screen.left() && placed.left() < screen.left() + 10);
    QVERIFY(placed.top() >= screen.top() && placed.top() < screen.top() + 40);
  }

  void splitterResizesTheList() {
    start();
    m_window->resize(800, 560);
    auto* handle = m_window->findChild<ColumnSplitter*>(QStringLiteral("splList"));
    QVERIFY(handle);
    // Waits, since the layout may follow the resize only once events are handled. 161 is the
    // standard 2415 / 15.
    QTRY_COMPARE(m_window->camList()->width(), 161);
    QCOMPARE(handle->geometry().left(), 161);
    dragBy(handle, 60);
    QCOMPARE(m_window->camList()->width(), 221);
    QCOMPARE(widget("Cam")->x(), 225);
    QCOMPARE(handle->x(), 221);
    // Never narrower than its minimum, nor so wide that the viewer's toolbar has no room.
    dragBy(handle, -500);
    QCOMPARE(m_window->camList()->width(), mainlayout::kMinListWidth / 15);
    dragBy(handle, 2000);
    // The window's 800 pixels count as 12100 units, 100 more than 800 * 15. Less the 6255 for the
    // rest, 5845 remain for the list, which is 389.67 and rounds to 390 pixels.
    QCOMPARE(m_window->camList()->width(), qRound(((800 * 15 + 100) - (8670 - 2415)) / 15.0));
    // Otherwise the widest list would force the window itself to grow.
    QVERIFY(m_window->centralWidget()->minimumWidth() <= m_window->centralWidget()->width());
    action("mnuViewList")->trigger();
    QVERIFY(!handle->isVisible());
    QCOMPARE(widget("Cam")->x(), 0);
  }

  void fullScreenAndBack() {
    start();
    const QRect before = widget("Cam")->geometry();
    QTest::keyClick(m_window.get(), Qt::Key_F11);
    QVERIFY(m_window->isFullScreen());
    QVERIFY(action("mnuViewFull")->isChecked());
    QVERIFY(!m_window->menuBar()->isVisible());
    // Waits for the layout, which may come after the change of window state.
    QTRY_COMPARE(widget("Cam")->geometry(), m_window->centralWidget()->rect());
    // The menu bar is hidden, its shortcuts still work.
    QTest::keyClick(m_window.get(), Qt::Key_I, Qt::ControlModifier);
    QVERIFY(!m_window->cam()->NewOnly());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(!m_window->isFullScreen());
    QVERIFY(m_window->menuBar()->isVisible());
    QTRY_COMPARE(widget("Cam")->geometry(), before);
    // F11 leaves it too; Escape outside full screen does nothing.
    QTest::keyClick(m_window.get(), Qt::Key_F11);
    QVERIFY(m_window->isFullScreen());
    QTest::keyClick(m_window.get(), Qt::Key_F11);
    QVERIFY(!m_window->isFullScreen());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(!m_window->isFullScreen());
  }

  // Full screen is the picture alone on black; the toolbar comes down over it
  // while the mouse is at the top edge, and the stored choice is untouched.
  void fullScreenShowsThePictureAloneOnBlack() {
    start();
    QWidget* cam = widget("Cam");
    auto* bar = cam->findChild<ViewerToolBar*>(QStringLiteral("tbMain"));
    auto* picture = cam->findChild<ImageView*>(QStringLiteral("imgMain"));
    QVERIFY(bar && picture);
    QVERIFY(bar->isVisible());
    QTest::keyClick(m_window.get(), Qt::Key_F11);
    QTRY_COMPARE(cam->geometry(), m_window->centralWidget()->rect());
    QCOMPARE(picture->geometry(), cam->rect());
    QVERIFY(!bar->isVisible());
    for (const char* name : {"lbl", "lblURl"}) {
      auto* strip = cam->findChild<TextStrip*>(QLatin1String(name));
      QVERIFY(strip);
      // A strip may count as visible as long as it has no area to draw in.
      QVERIFY(!strip->isVisible() || strip->width() == 0 || strip->height() == 0);
    }
    const QImage shot = cam->grab().toImage();
    // Two opposite corners and a point near the bottom edge, where a strip or a border left behind
    // would show.
    for (const QPoint& at : {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() - 1),
                             QPoint(shot.width() / 2, shot.height() - 5)})
      QCOMPARE(QColor(shot.pixel(at)), QColor(Qt::black));

    // Sends a move with no button held straight to the picture, without moving the real pointer.
    // Only the height matters to the test, so x stays at 40.
    const auto moveTo = [&](int y) {
      QMouseEvent move(QEvent::MouseMove, QPointF(40, y), picture->mapToGlobal(QPointF(40, y)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(picture, &move);
    };
    moveTo(cam->height() / 2);
    QVERIFY(!bar->isVisible());
    moveTo(0);
    QVERIFY(bar->isVisible());
    QCOMPARE(picture->geometry(), cam->rect());  // over the picture, not above it
    moveTo(bar->height() + 40);
    QVERIFY(!bar->isVisible());
    // Brings the bar down again, so that Escape is pressed while it lies over the picture. It must
    // then return to its place above the picture.
    moveTo(0);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(bar->isVisible());
    QVERIFY(action("mnuViewTb")->isChecked());
    QVERIFY(picture->y() >= bar->height());
    // Just inside the picture's corner, to show that the black background ends with full screen.
    QVERIFY(QColor(cam->grab().toImage().pixel(picture->x() + 2, picture->y() + 2)) !=
            QColor(Qt::black));
  }

  void titleNamesTheCam() {
    writeList();
    start();
    QCOMPARE(m_window->windowTitle(), QString("Ovisto"));
    Q_EMIT m_window->camList()->Click("Boston, MA", "cam.example/boston.jpg");
    QCOMPARE(m_window->windowTitle(), QString("Ovisto - Boston, MA"));
    // Not in the list, so the title shows the address, with its port but without the \x01 and what
    // follows it.
    m_window->cam()->setUrl("https://other.example:8443/x.jpg\x01X: y");
    QCOMPARE(m_window->windowTitle(), QString("Ovisto - https://other.example:8443/x.jpg"));
    // The list has this address with no scheme, and the capitals in "HTTP" do not keep it from
    // matching.
    m_window->cam()->setUrl("HTTP://cam.example/boston.jpg");
    QCOMPARE(m_window->windowTitle(), QString("Ovisto - Boston, MA"));
  }

  void camTooltipShowsNameAndAddress() {
    writeList();
    start();
    CamTreeModel* model = m_window->camList()->model();
    const QModelIndex category = model->index(0, 0);
    QCOMPARE(model->data(category, Qt::ToolTipRole).toString(), QString("Cities"));
    QCOMPARE(model->data(model->index(0, 0, category), Qt::ToolTipRole).toString(),
             QString("Boston, MA\nhttp://cam.example/boston.jpg"));
  }

 private:
  void start() { startMainWindow(m_window); }
  QAction* action(const char* name) { return menuAction(*m_window, name); }
  // Stops the whole test program if the name is unknown, so callers can use the result without a
  // null check.
  QWidget* widget(const char* name) {
    auto* w = m_window->findChild<QWidget*>(QString::fromLatin1(name));
    if (!w) qFatal("no widget %s", name);
    return w;
  }
  QString gotoText() {
    return m_window->findChild<QComboBox*>(QStringLiteral("cmbUrl"))->currentText();
  }

  // Members are destroyed in reverse order, so the window goes first here as well.
  std::unique_ptr<ScriptedDialogs> m_dialogs;
  std::unique_ptr<MainWindow> m_window;
};

QTEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
