/*
 * Drives a GotoBar, the combo box for addresses and cam names, by key presses and direct calls,
 * and checks what it asks the viewer to show. Each test gets a fresh list of three cams and a bar
 * with three callbacks: one searches names, one turns a name into an address, and one records the
 * address to show instead of fetching it. The tests compare that record with the bar's text and
 * items. The last test builds a second bar on a real WebCam and a local HTTP server.
 */
#include <QLineEdit>
#include <QtTest>

#include "app/GotoBar.h"
#include "camlist/CamList.h"
#include "support/TestHttpServer.h"
#include "viewer/WebCam.h"

class TestGotoBar : public QObject {
  Q_OBJECT

  CamList* cams = nullptr;
  // Addresses the bar asked to show, in order, filled by the third callback from init().
  QStringList shown;
  GotoBar* bar = nullptr;

  // Keys go to the combo box, as in a window, where it holds the focus.
  QLineEdit* edit() { return bar->lineEdit(); }
  // Index 0 is the newest entry, so the result reads newest first.
  QStringList history() const {
    QStringList out;
    for (int i = 0; i < bar->count(); ++i) out << bar->itemText(i);
    return out;
  }

 private Q_SLOTS:
  void init() {
    shown.clear();
    cams = new CamList;
    cams->AddCam("NewYork, NY", "cams.example/ny.jpg", "Cities");
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the C of Cookie is one.
    cams->AddCam("Big Ben",
                 "cams.example/ben.jpg\x01"
                 "Cookie: a",
                 "Sights");
    cams->AddCam("Newark", "cams.example/newark.jpg", "Cities");
    GotoTargets viewer{[this](const QString& s) { return cams->Search(s); },
                       [this](const QString& s) { return cams->ReturnUrlViaName(s); },
                       [this](const QString& u) { shown << u; }};
    bar = new GotoBar(viewer);
    bar->show();
    bar->setFocus();
  }
  void cleanup() {
    // The bar goes first because its callbacks read cams.
    delete bar;
    delete cams;
  }

  void startsWithItsHint() {
    QCOMPARE(bar->objectName(), QStringLiteral("cmbUrl"));
    QCOMPARE(bar->currentText(), QStringLiteral("URL or WebCam Name"));
    QCOMPARE(bar->count(), 0);
  }

  void focusSelectsTheHint_data() {
    QTest::addColumn<bool>("mouse");
    // (Tab selects a line's text by itself.)
    QTest::newRow("given by the program") << false;
    QTest::newRow("mouse click") << true;
  }
  void focusSelectsTheHint() {
    QFETCH(bool, mouse);
    QWidget window;
    QLineEdit other(&window);
    bar->setParent(&window);
    bar->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Another field takes the focus first, so that the bar really gains it in the next step.
    other.setFocus();
    QTRY_VERIFY(other.hasFocus());
    if (mouse)
      QTest::mouseClick(edit(), Qt::LeftButton, {}, QPoint(5, edit()->height() / 2));
    else
      bar->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(bar->hasFocus());
    // Polled, as the selection may follow the focus a little later through the event loop.
    QTRY_COMPARE(edit()->selectedText(), QStringLiteral("URL or WebCam Name"));
    QTest::keyClicks(bar, QStringLiteral("cam.example/a.jpg"));
    QCOMPARE(bar->currentText(), QStringLiteral("cam.example/a.jpg"));
    // Once the user's own text is there, coming back leaves it be.
    other.setFocus();
    QTRY_VERIFY(other.hasFocus());
    bar->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(bar->hasFocus());
    QCOMPARE(edit()->selectedText(), QString());
    // Takes the bar back from the window, whose destructor would otherwise delete it and leave
    // cleanup() to delete it again.
    bar->setParent(nullptr);
  }

  void completion_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("text");  // empty: no completion
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    // The typed letters stay as they are and the rest of the name is added: 11 characters,
    // selected from 3 for 11 - 3 = 8.
    QTest::newRow("keeps typed case") << "new"
                                      << "NewYork, NY"
                                      << "newYork, NY" << 3 << 8;
    QTest::newRow("nothing found") << "zzz"
                                   << ""
                                   << "" << 0 << 0;
    // With nothing left to add there is no completion, rather than one with an empty selection.
    QTest::newRow("whole name typed") << "Big Ben"
                                      << "Big Ben"
                                      << "" << 0 << 0;
  }
  void completion() {
    QFETCH(QString, typed);
    QFETCH(QString, found);
    QFETCH(QString, text);
    const auto c = GotoBar::complete(typed, found);
    QCOMPARE(c.has_value(), !text.isEmpty());
    // Rows without a completion end here; their start and length of 0 are not compared.
    if (!c) return;
    QCOMPARE(c->text, text);
    QTEST(c->selectionStart, "start");
    QTEST(c->selectionLength, "length");
  }

  void typingCompletesAndEnterFetchesTheCam() {
    edit()->clear();
    QTest::keyClick(bar, Qt::Key_N);
    QCOMPARE(edit()->text(), QStringLiteral("newYork, NY"));
    QCOMPARE(edit()->selectedText(), QStringLiteral("ewYork, NY"));
    // Each key replaces the selected tail and completes again, so the text stays the same while
    // the selection shrinks from 10 characters to 8.
    QTest::keyClicks(bar, "ew");
    QCOMPARE(edit()->text(), QStringLiteral("newYork, NY"));
    QCOMPARE(edit()->selectedText(), QStringLiteral("York, NY"));
    QTest::keyClick(bar, Qt::Key_A);  // replaces the completion: "newa" -> Newark
    QCOMPARE(edit()->text(), QStringLiteral("newark"));
    // The lookup turns the text into Newark's address for the viewer, while the history keeps the
    // text as it stood in the bar.
    QTest::keyClick(bar, Qt::Key_Return);
    QCOMPARE(shown, QStringList{"cams.example/newark.jpg"});
    QCOMPARE(history(), QStringList{"newark"});
    QCOMPARE(bar->currentText(), QStringLiteral("newark"));
  }

  void backspaceKeepsTheShorterText() {
    edit()->clear();
    QTest::keyClicks(bar, "Big");
    QCOMPARE(edit()->text(), QStringLiteral("Big Ben"));
    // Backspace removes the selected tail " Ben". Completing again at this point would put it
    // straight back, and the text could not be shortened.
    QTest::keyClick(bar, Qt::Key_Backspace);
    QCOMPARE(edit()->text(), QStringLiteral("Big"));
  }

  void enter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("address in capitals")
        << "HTTP://cams.example/a.jpg" << QStringList{"HTTP://cams.example/a.jpg"};
    QTest::newRow("rtsp stream") << "rtsp://10.0.0.5:8554/live"
                                 << QStringList{"rtsp://10.0.0.5:8554/live"};
    QTest::newRow("rtsps stream") << "RTSPS://cam/Streaming/101"
                                  << QStringList{"RTSPS://cam/Streaming/101"};
    QTest::newRow("address that is also a name prefix") << "http://x/" << QStringList{"http://x/"};
    QTest::newRow("name") << "big ben"
                          << QStringList{
                                 "cams.example/ben.jpg\x01"
                                 "Cookie: a"};
    QTest::newRow("unknown name fetched as address")
        << "cams.example/x.jpg" << QStringList{"cams.example/x.jpg"};
    QTest::newRow("empty does nothing") << "" << QStringList{};
  }
  void enter() {
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    bar->insertItem(0, QStringLiteral("older"));
    bar->setEditText(text);
    bar->cmbUrl_KeyUp(Qt::Key_Return);
    // The fetched column hides the member of the same name, hence this->.
    QCOMPARE(this->shown, shown);
    // Entered text goes in above "older"; an empty Enter leaves the history alone.
    const QStringList expected = text.isEmpty() ? QStringList{"older"} : QStringList{text, "older"};
    QCOMPARE(history(), expected);
  }

  void historyKeepsRepeatsNewestFirst() {
    for (const char* t : {"a.example/1", "b.example/2", "a.example/1"}) {
      bar->setEditText(QString::fromLatin1(t));
      bar->cmbUrl_KeyUp(Qt::Key_Enter);
    }
    // The repeated address stays in both places: it is neither dropped nor moved up.
    QCOMPARE(history(), QStringList({"a.example/1", "b.example/2", "a.example/1"}));
  }

  void choosingAHistoryItemFetchesByName() {
    bar->setEditText(QStringLiteral("Big"));
    bar->cmbUrl_KeyUp(Qt::Key_Return);
    bar->setEditText(QStringLiteral("http://cams.example/a.jpg"));
    bar->cmbUrl_KeyUp(Qt::Key_Return);
    shown.clear();
    // After two entries, index 1 holds the older one, "Big", which is looked up as a name once
    // more.
    bar->setCurrentIndex(1);
    // Setting the index does not emit activated(), which QComboBox keeps for a choice by the user,
    // so the test emits it itself.
    Q_EMIT bar->activated(1);
    QCOMPARE(shown, QStringList{"cams.example/ben.jpg\x01"
                                "Cookie: a"});
    // Choosing an item adds no new entry.
    QCOMPARE(bar->count(), 2);
  }

  void followsTheCamListAndTheViewer() {
    bar->cList_Click(QStringLiteral("Big Ben"), QStringLiteral("cams.example/ben.jpg\x01"
                                                               "C: a"));
    QCOMPARE(bar->currentText(), QStringLiteral("cams.example/ben.jpg\x01"
                                                "C: a"));
    QCOMPARE(shown, QStringList{"cams.example/ben.jpg\x01"
                                "C: a"});
    // A change reported by the viewer only updates the text: a fetch here would show up as a
    // second entry in shown.
    bar->Cam_ImageChange(QStringLiteral("ignored"), QStringLiteral("http://cams.example/ben.jpg"));
    QCOMPARE(bar->currentText(), QStringLiteral("http://cams.example/ben.jpg"));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(bar->count(), 0);
  }

  void drivesTheRealViewer() {
    TestHttpServer server;
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    server.enqueue(TestHttpServer::chunked(TestHttpServer::response(200, jpeg), {}));
    cams->AddCam("Local Harbor", server.hostPort() + "/harbor.jpg", "Sights");
    // Declared before the bar that is given its address, so it is destroyed after it.
    WebCam cam;
    GotoBar real(cams, &cam);
    QSignalSpy done(&cam, &WebCam::Done);
    // Only the start of "Local Harbor", and in another case, yet enough for the lookup.
    real.setEditText(QStringLiteral("local"));
    real.cmbUrl_KeyUp(Qt::Key_Return);
    QCOMPARE(cam.Url(), server.hostPort() + "/harbor.jpg");
    // The address is set as soon as Enter is handled, but the picture comes in through the event
    // loop.
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(server.requests().value(0).startsWith("GET /harbor.jpg HTTP/1.0\r\n"));
    QVERIFY(real.currentText().startsWith("http://"));
    QVERIFY(real.currentText().endsWith("/harbor.jpg"));
    QCOMPARE(real.itemText(0), QStringLiteral("local"));
  }
};

QTEST_MAIN(TestGotoBar)
#include "tst_gotobar.moc"
