/*
 * Drives InternetListWindow by its menu actions, buttons and keys, with a local TestHttpServer in
 * the place of the directory. A menu action sends a query, the reply's fields become rows in the
 * tree, and ticked rows go out through icl.zip to the cam list while the highlighted row goes to
 * the preview callback. The server, cam list and window are built anew for each test and each data
 * row. Tests read the result from the window title, the rows, the cam list and the recorded
 * previews and dialogs.
 */
#include <QAction>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTreeWidget>
#include <QtTest>

#include "camlist/CamList.h"
#include "common/Cp1252.h"
#include "common/ProgramDir.h"
#include "directory/InternetListWindow.h"
#include "support/FailingDisk.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHttpServer.h"

namespace {

// Adds the status line and headers, which the window expects in front of the body even when a test
// hands it the text directly.
QByteArray page(const QByteArray& body) { return TestHttpServer::response(200, body, "text/html"); }

// Each record is three fields: category, name and address. Byte 0xFF stands between fields and not
// after the last one, so a test that adds a record must put one in first. "Sights" comes before
// "Cities" so that sorted order and reply order differ. The literals are split because a hex
// escape takes in all hex digits after it: "\xFF" directly before "Big" would swallow the "B".
const QByteArray kTwoCams =
    "Sights\xFF"
    "Big Ben\xFF"
    "cams.example/ben.jpg\xFF"
    "Cities\xFF"
    "Boston, MA\xFF"
    "cams.example/boston.jpg";

}  // namespace

class TestInternetListWindow : public QObject {
  Q_OBJECT

  TestHttpServer* server = nullptr;
  // Turns null when the window destroys itself after closing, which lets tests wait for that and
  // makes the delete in cleanup() harmless.
  QPointer<InternetListWindow> window;
  CamList* cams = nullptr;  // the main window's cam list
  QStringList previews;     // what the main window was asked to show

  // Both callbacks look up the members when called, so cams must outlive the window. Previews are
  // just recorded; no viewer opens.
  InternetListTargets targets() {
    return {[this](const QString& path) { cams->LoadFile(path); },
            [this](const QString& url) { previews.append(url); }};
  }

  // Finds the widget by object name, so renaming it in the window yields null here.
  QTreeWidget* list() { return window->findChild<QTreeWidget*>("lvwList"); }
  QPushButton* buttonNamed(const char* name) { return window->findChild<QPushButton*>(name); }
  void trigger(const char* action) {
    QAction* a = window->findChild<QAction*>(action);
    // Guards the call below against a null action. A failure returns from this helper alone; the
    // calling test carries on.
    QVERIFY2(a, action);
    a->trigger();
  }
  // Runs one query and waits for its reply to be shown.
  void query(const char* action, const QByteArray& body) {
    server->enqueue(TestHttpServer::chunked(page(body), {}));
    trigger(action);
    QTRY_VERIFY(window->windowTitle().startsWith("Finished"));
  }

 private Q_SLOTS:
  void init() {
    server = new TestHttpServer(this);
    qputenv("OVISTO_DIRECTORY", server->hostPort().toLatin1());
    cams = new CamList;
    // Has the same name and address as the first record of kTwoCams, so importing that record
    // meets a duplicate.
    cams->AddCam("Big Ben", "cams.example/ben.jpg", "Sights");
    previews.clear();
    window = new InternetListWindow(targets());
    window->show();
  }
  void cleanup() {
    // The window goes first, because its callbacks use the cam list.
    delete window;
    delete cams;
    delete server;
  }

  // Modeless, and closing ends it with its rows: the next command makes a new one.
  void isModelessAndClosingEndsIt() {
    QVERIFY(!window->isModal());
    // Feeds a decoded reply straight to the slot that takes a finished page, so no server is
    // involved.
    window->HTTP1_Finished(cp1252::decode(page(kTwoCams)));
    QCOMPARE(window->rows().size(), 2);
    window->close();
    // Polls, since the window need not be gone yet when close() returns.
    QTRY_VERIFY(!window);
  }

  void startsWithItsCaptionsAndDisabledButtons() {
    QCOMPARE(window->windowTitle(), QStringLiteral("Internet List"));
    QCOMPARE(list()->headerItem()->text(0), QStringLiteral("Catagory"));
    QCOMPARE(list()->headerItem()->text(1), QStringLiteral("Name"));
    QVERIFY(!buttonNamed("cmdAll")->isEnabled());
    QVERIFY(!buttonNamed("cmdNone")->isEnabled());
    QVERIFY(!buttonNamed("cmdAdd")->isEnabled());
    // Preview does not depend on ticks, so it is enabled from the start; with no row highlighted a
    // click does nothing.
    QVERIFY(buttonNamed("cmdPre")->isEnabled());
  }

  void categoryReplyIsListedSorted() {
    query("mnuOptDownIt_1", kTwoCams);
    QVERIFY(
        server->requests().value(0).startsWith("GET /ovisto/index.cgi?cat=Animals HTTP/1.0\r\n"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Finished [Found 2 Cams]"));
    const QList<directory::Record> rows = window->rows();
    QCOMPARE(rows.size(), 2);
    // "Cities" sorts before "Sights", although the reply has them the other way round.
    QCOMPARE(rows[0], (directory::Record{"Cities", "Boston, MA", "cams.example/boston.jpg"}));
    QCOMPARE(rows[1].name, QStringLiteral("Big Ben"));
    QCOMPARE(list()->topLevelItem(0)->checkState(0), Qt::Unchecked);
    QVERIFY(buttonNamed("cmdAll")->isEnabled());
    QVERIFY(buttonNamed("cmdAdd")->isEnabled());
  }

  void newestKeepsReplyOrder() {
    // A category listing, which is sorted, comes first. It shows that the sorting is switched off
    // again for the newest cams and does not carry over.
    query("mnuOptDownIt_9", kTwoCams);
    window->setWindowTitle(QString());
    query("mnuOptNew", kTwoCams);
    QVERIFY(server->requests().value(1).startsWith("GET /ovisto/index.cgi?new=1 HTTP/1.0\r\n"));
    QCOMPARE(window->rows().value(0).name, QStringLiteral("Big Ben"));
    QCOMPARE(window->rows().value(1).name, QStringLiteral("Boston, MA"));
  }

  void noResultMarkerEmptiesList() {
    query("mnuOptNew", kTwoCams);
    window->setWindowTitle(QString());
    // The marker is found inside other markup, and the two rows of the first query must go.
    query("mnuOptNew", "<html>No Luck090877</html>");
    QCOMPARE(window->windowTitle(), QStringLiteral("Finished [No Cams Found]"));
    QCOMPARE(list()->topLevelItemCount(), 0);
  }

  void noResultFirstKeepsButtonsDisabled() {
    // Buttons are enabled by rows, not by a finished query, so a first reply without cams leaves
    // them as they were.
    query("mnuOptNew", "No Luck090877");
    QCOMPARE(window->windowTitle(), QStringLiteral("Finished [No Cams Found]"));
    QVERIFY(!buttonNamed("cmdAdd")->isEnabled());
  }

  void searchSendsEncodedTerms() {
    ScriptedDialogs dialogs;
    // The typed line break must travel as %0D%0A. Sent raw, it would end the request line and turn
    // "X: y" into a header of its own; the check below therefore also wants "Referer:" as the very
    // next line.
    dialogs.inputs.enqueue(QStringLiteral("big ben\r\nX: y"));
    query("mnuOptSearch", kTwoCams);
    QCOMPARE(dialogs.calls.value(0).text, QStringLiteral("Enter search terms below."));
    QCOMPARE(dialogs.calls.value(0).title, QStringLiteral("Search"));
    QVERIFY(server->requests().value(0).startsWith(
        "GET /ovisto/index.cgi?q=big%20ben%0D%0AX%3A%20y HTTP/1.0\r\nReferer:"));
  }

  void cancelledOrEmptySearchSendsNothing() {
    ScriptedDialogs dialogs;
    // One empty answer is queued for the first search; the second finds none left and counts as
    // cancelled. Both dialogs open, yet no connection is made.
    dialogs.inputs.enqueue(QString());
    trigger("mnuOptSearch");
    trigger("mnuOptSearch");  // cancelled
    QCOMPARE(dialogs.calls.size(), 2);
    QCOMPARE(window->windowTitle(), QStringLiteral("Internet List"));
    QCOMPARE(server->connections(), 0);
  }

  void unreachableDirectoryShowsErrorAndKeepsRows() {
    query("mnuOptNew", kTwoCams);
    quint16 port = 0;
    {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost));
      port = probe.serverPort();
    }
    // Set after the window was made and still obeyed, because the address is read for each query.
    qputenv("OVISTO_DIRECTORY", QByteArray("127.0.0.1:") + QByteArray::number(port));
    trigger("mnuOptNew");
    QTRY_COMPARE(window->windowTitle(), QStringLiteral("Error: Connection refused"));
    QCOMPARE(list()->topLevelItemCount(), 2);
  }

  void badRepliesNeverCrash_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty") << QByteArray() << 0;
    // Three fields would make one record, but without a blank line to end the headers there is no
    // body and so no row.
    QTest::newRow("no header block") << QByteArray(
                                            "A\xFF"
                                            "B\xFF"
                                            "C")
                                     << 0;
    QTest::newRow("truncated") << QByteArray("HTTP/1.0 200 OK\r\nContent-Le") << 0;
    QByteArray binary = "HTTP/1.0 200 OK\r\n\r\n";
    // Steps of 53 modulo 256 pass through all 256 byte values before repeating, as 53 is odd: 3,
    // 56, 109, 162, 215, 12 and so on. Zero bytes and 0xFF separators are thus among the 3000.
    for (int i = 0; i < 3000; ++i) binary += char((i * 53 + 3) % 256);
    // With -1 the number of rows is not checked; the test just wants the window to reach
    // "Finished".
    QTest::newRow("binary") << binary << -1;
    QTest::newRow("control characters") << page(
                                               "<b>Ca\rt</b>\xFF"
                                               "Na\x01me\nx\xFF"
                                               "u\x01"
                                               "Cookie: a\r\n\r\nb")
                                        << 1;
  }
  void badRepliesNeverCrash() {
    QFETCH(QByteArray, reply);
    QFETCH(int, rows);
    // Sent as it stands and not through query(), which would put a proper header in front.
    server->enqueue({TestHttpServer::send(reply), TestHttpServer::close()});
    trigger("mnuOptNew");
    QTRY_VERIFY(window->windowTitle().startsWith("Finished"));
    if (rows >= 0) QCOMPARE(list()->topLevelItemCount(), rows);
    if (rows == 1) {
      // Markup and control characters from the reply are shown as plain text, neither stripped nor
      // acted on.
      QCOMPARE(list()->topLevelItem(0)->text(0), QStringLiteral("<b>Ca\rt</b>"));
      QCOMPARE(list()->topLevelItem(0)->text(1), QStringLiteral("Na\x01me\nx"));
    }
  }

  void previewShowsTheHighlightedRowInTheViewer() {
    const QByteArray url = "cams.example/boston.jpg";
    query("mnuOptNew",
          "Sights\xFF"
          "Big Ben\xFF"
          "x/ben.jpg\xFF"
          "Cities\xFF"
          "Boston\xFF" +
              url);
    // No row is highlighted yet, so there is nothing to preview.
    QTest::mouseClick(buttonNamed("cmdPre"), Qt::LeftButton);
    QCOMPARE(previews, QStringList());
    list()->setCurrentItem(list()->topLevelItem(1));
    // Highlighting and ticking are separate: preview follows the current row, adding follows the
    // tick boxes.
    QCOMPARE(list()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    QTest::mouseClick(buttonNamed("cmdPre"), Qt::LeftButton);
    QCOMPARE(previews, QStringList{QString::fromLatin1(url)});
  }

  void keyboardTicksAndPreviews() {
    const QByteArray one = "cams.example/one.jpg";
    const QByteArray two = "cams.example/two.jpg";
    const QByteArray bar(1, '\xFF');
    query("mnuOptNew",
          "Sights" + bar + "One" + bar + one + bar + "Cities" + bar + "Two" + bar + two);
    QCOMPARE(list()->topLevelItemCount(), 2);
    // Key events go by keyboard focus, which the list can hold only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTreeWidget* view = list();
    view->setFocus();
    view->setCurrentItem(view->topLevelItem(0));
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(view->topLevelItem(0)->checkState(0), Qt::Checked);
    QCOMPARE(view->topLevelItem(1)->checkState(0), Qt::Unchecked);
    QCOMPARE(previews, QStringList());  // ticking is no preview
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space);
    // Row 0 keeps its tick while row 1 gains one. The next space takes the tick off row 1 again,
    // so one tick is left for the check at the end.
    QCOMPARE(window->tickedRows().size(), 2);
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(view->topLevelItem(1)->checkState(0), Qt::Unchecked);

    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(previews.value(0), QString::fromLatin1(two));
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(previews.value(1), QString::fromLatin1(one));

    // A double click on the text (not the tick box) previews that row.
    const QRect second = view->visualItemRect(view->topLevelItem(1));
    // Five pixels into the name column, away from the tick box in column 0.
    const QPoint onName(view->columnViewportPosition(1) + 5, second.center().y());
    // As the desktop sends it: a click, then the second press as a double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onName);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onName);
    QCOMPARE(previews.value(2), QString::fromLatin1(two));
    QCOMPARE(previews.size(), 3);
    QCOMPARE(window->tickedRows().size(), 1);  // the double click ticked nothing
  }

  void selectAllAndNone() {
    query("mnuOptNew", kTwoCams);
    QTest::mouseClick(buttonNamed("cmdAll"), Qt::LeftButton);
    QCOMPARE(window->tickedRows().size(), 2);
    // Runs with both rows ticked, so a count of zero shows that the ticks were really removed.
    QTest::mouseClick(buttonNamed("cmdNone"), Qt::LeftButton);
    QCOMPARE(window->tickedRows().size(), 0);
  }

  void addSelectedWithNothingTickedWarns() {
    ScriptedDialogs dialogs;
    query("mnuOptNew", kTwoCams);
    QTest::mouseClick(buttonNamed("cmdAdd"), Qt::LeftButton);
    QCOMPARE(dialogs.messages(), QStringList{"No Cams Selected."});
    QCOMPARE(dialogs.calls.value(0).title, QStringLiteral("Ovisto"));
    QCOMPARE(dialogs.calls.value(0).icon, Dialogs::Icon::Information);
    // Part of the name is enough for this lookup, as the import test shows; an empty result means
    // the cam was not added.
    QCOMPARE(cams->ReturnUrlViaName("Boston"), QString());
    QVERIFY(window->isVisible());
  }

  void addSelectedImportsTickedRowsThroughIclZip() {
    ScriptedDialogs dialogs;
    // The new record follows a separator of its own. Byte 0xE9 is an accented "e" in Windows-1252,
    // and the address carries a 0x01 byte with text after it, which has to survive the trip
    // through icl.zip.
    query("mnuOptNew", kTwoCams +
                           "\xFF"
                           "General\xFF"
                           "Caf\xE9 cam\xFF"
                           "cams.example/cafe.jpg\x01"
                           "Cookie: a");
    list()->topLevelItem(0)->setCheckState(0, Qt::Checked);  // already in the cam list
    list()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    list()->topLevelItem(2)->setCheckState(0, Qt::Checked);
    QTest::mouseClick(buttonNamed("cmdAdd"), Qt::LeftButton);
    // The file only carries the rows across and is removed once the cam list has read it.
    QVERIFY(!QFile::exists(programdir::file("icl.zip")));
    QCOMPARE(cams->ReturnUrlViaName("Boston"), QStringLiteral("cams.example/boston.jpg"));
    QCOMPARE(cams->ReturnUrlViaName("caf"), QStringLiteral("cams.example/cafe.jpg\x01"
                                                           "Cookie: a"));
    QCOMPARE(cams->Search("caf"), QStringLiteral("Caf\u00E9 cam"));
    QTRY_COMPARE(
        dialogs.messages(),
        QStringList{"One cam was in the list twice; the second entry was dropped: Big Ben."});
    // A successful import also closes the window, unlike the warning for no ticks and the failed
    // save.
    QTRY_VERIFY(!window);
  }

  void failedIclZipSaveSaysWhyAndImportsNothing_data() { FailingDisk::addRows(); }
  void failedIclZipSaveSaysWhyAndImportsNothing() {
    QFETCH(FailingDisk::Kind, disk);
    FailingDisk failing(disk);
    if (!failing.whyNot().isEmpty()) QSKIP(qPrintable(failing.whyNot()));
    ScriptedDialogs dialogs;
    const QString zip = programdir::file("icl.zip");
    // An older icl.zip lies in place, so the test can tell whether a failed save damages it or
    // gets it imported.
    QFile old(zip);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("CAMZ left from before\r\n");
    old.close();
    query("mnuOptNew", kTwoCams);
    list()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    // Starts after the query and the tick, so that the save is what meets the full disk.
    QVERIFY(failing.startFailing());
    QTest::mouseClick(buttonNamed("cmdAdd"), Qt::LeftButton);
    QCOMPARE(dialogs.messages(),
             QStringList{QStringLiteral("Could not save %1: No space left on device.").arg(zip)});
    QCOMPARE(dialogs.calls.value(0).icon, Dialogs::Icon::Critical);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("CAMZ left from before\r\n"));
    // No half-written helper file may stay behind either.
    QCOMPARE(FailingDisk::leftOvers(), QStringList());
    QCOMPARE(cams->ReturnUrlViaName("Boston"), QString());
    QVERIFY(window && window->isVisible());
  }

  // The file handed to the cam list holds the ticked rows in list order.
  void iclZipHoldsTickedRowsInListOrder() {
    QString path;
    QByteArray bytes;
    // A window of its own with a callback that reads the file during the call; after cmdAdd_Click
    // returns the file is gone.
    InternetListWindow probe(InternetListTargets{[&](const QString& p) {
                                                   path = p;
                                                   QFile f(p);
                                                   if (f.open(QIODevice::ReadOnly))
                                                     bytes = f.readAll();
                                                 },
                                                 {}});
    probe.HTTP1_Finished(cp1252::decode(page(kTwoCams + "\xFF"
                                                        "General\xFF"
                                                        "Caf\xE9 cam\xFF"
                                                        "cams.example/cafe.jpg\x01"
                                                        "Cookie: a")));
    auto* rows = probe.findChild<QTreeWidget*>("lvwList");
    rows->topLevelItem(0)->setCheckState(0, Qt::Checked);
    rows->topLevelItem(2)->setCheckState(0, Qt::Checked);
    probe.cmdAdd_Click();
    QCOMPARE(path, programdir::file("icl.zip"));
    QVERIFY(!QFile::exists(path));
    // "CAMZ" comes directly before the first field, 0xFF separates the rest, and a line end closes
    // the file. Row 1, Boston, was not ticked and is left out.
    QCOMPARE(bytes, QByteArray("CAMZSights\xFF"
                               "Big Ben\xFF"
                               "cams.example/ben.jpg\xFF"
                               "General\xFF"
                               "Caf\xE9 cam\xFF"
                               "cams.example/cafe.jpg\x01"
                               "Cookie: a\r\n"));
  }
};

QTEST_MAIN(TestInternetListWindow)
#include "tst_internetlistwindow.moc"
