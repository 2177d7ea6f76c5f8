/*
 * Tests the panel that adds a cam to the list and, if its box is ticked, submits it to the
 * directory. Each test gets a fresh panel and a local HTTP server standing for the directory. The
 * function passed to the panel records name, URL field and category in added; the Added signal is
 * watched separately with a spy. A spy on PageFetcher's Status shows whether anything was sent to
 * the directory at all. ScriptedDialogs collects the messages, so that a refusal can be compared
 * by its text.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/AddCamPanel.h"
#include "app/FittedLabel.h"
#include "camlist/CamList.h"
#include "common/PasswordStore.h"
#include "directory/PageFetcher.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHttpServer.h"

class TestAddCamPanel : public QObject {
  Q_OBJECT

  struct Added {
    // The three texts in the order in which the panel hands them over. The url is the whole field,
    // with a joined extra header or a user name in it.
    QString name, url, category;
  };
  QList<Added> added;
  AddCamPanel* panel = nullptr;
  TestHttpServer* server = nullptr;

  template <typename W>
  W* child(const char* name) {
    W* w = panel->findChild<W*>(QLatin1String(name));
    if (!w) qFatal("no %s", name);
    return w;
  }
  // A real mouse click, sent to the panel that init() has shown.
  void clickAdd() { QTest::mouseClick(child<QPushButton>("cmdAdd"), Qt::LeftButton); }

 private Q_SLOTS:
  void init() {
    added.clear();
    server = new TestHttpServer(this);
    // One answer is queued, enough for the single submission a test makes.
    server->enqueue(
        {TestHttpServer::send("HTTP/1.0 200 OK\r\n\r\nthanks"), TestHttpServer::close()});
    // The server is a new one for each test, so the address is set again before the panel is made.
    qputenv("OVISTO_DIRECTORY", server->hostPort().toLatin1());
    panel = new AddCamPanel([this](const QString& t, const QString& u, const QString& p) {
      added.append({t, u, p});
    });
    panel->show();
  }
  void cleanup() {
    // The panel goes first, so a fetch of its own can't outlive it and reach a server that is
    // already deleted.
    delete panel;
    delete server;
  }

  void enterInAFieldPressesAddIt_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("cams");
    QTest::newRow("name, Return") << "txtName" << int(Qt::Key_Return) << 1;
    QTest::newRow("url, keypad Enter") << "txtUrl" << int(Qt::Key_Enter) << 1;
    QTest::newRow("category") << "cmbCat" << int(Qt::Key_Return) << 1;
    QTest::newRow("extra header: a new line") << "txtHead" << int(Qt::Key_Return) << 0;
  }
  void enterInAFieldPressesAddIt() {
    QFETCH(QString, field);
    QFETCH(int, key);
    // The number of cams the key press must add: 1 where Enter works as the button, 0 where it
    // belongs to the text.
    QFETCH(int, cams);
    ScriptedDialogs dialogs;
    panel->Reset();
    // A widget gets the keyboard focus only in an active window, so the test waits for that before
    // setFocus().
    QVERIFY(QTest::qWaitForWindowActive(panel));
    QWidget* w = panel->findChild<QWidget*>(field);
    QVERIFY(w);
    w->setFocus();
    QSignalSpy done(panel, &AddCamPanel::Added);
    // The Enter key of the number pad reports itself with the keypad modifier, Return without one.
    QTest::keyClick(w, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(int(added.size()), cams);
    QCOMPARE(int(done.size()), cams);
    if (cams) {
      QCOMPARE(added[0].name, QStringLiteral("New"));
      QCOMPARE(added[0].category, QStringLiteral("General"));
    } else {
      QCOMPARE(child<QPlainTextEdit>("txtHead")->toPlainText(), QStringLiteral("\n"));
    }
  }

  void captionsFitTheirBoxes() {
    const QList<FittedLabel*> labels = panel->findChildren<FittedLabel*>();
    QCOMPARE(labels.size(), 6);
    for (FittedLabel* l : labels) {
      // The text is measured in the font the label has settled on, not in the widget's own font,
      // and has to fit its box in width and height.
      QVERIFY2(
          QFontMetrics(l->fittedFont()).horizontalAdvance(l->text()) <= l->contentsRect().width(),
          qPrintable(l->text()));
      QVERIFY(l->height() >= QFontMetrics(l->fittedFont()).height());
    }
    auto* box = child<QCheckBox>("chkAdd");
    QVERIFY(box->sizeHint().width() <= box->width());
  }

  void resetGivesANewCamThatPasses() {
    // Three fields are moved off their defaults first, so that the checks below show Reset()
    // bringing them back.
    child<QComboBox>("cmbCat")->setCurrentIndex(0);
    child<QLineEdit>("txtName")->setText("x");
    child<QPlainTextEdit>("txtHead")->setPlainText("y");
    panel->Reset();
    QCOMPARE(child<QComboBox>("cmbCat")->currentText(), QStringLiteral("General"));
    QCOMPARE(child<QComboBox>("cmbCat")->count(), 9);
    QSignalSpy done(panel, &AddCamPanel::Added);
    clickAdd();
    QCOMPARE(added.size(), 1);
    QCOMPARE(added[0].name, QStringLiteral("New"));
    // No \x01 follows the address, which shows that the header text typed above was cleared as
    // well.
    QCOMPARE(added[0].url, QStringLiteral("http://"));
    QCOMPARE(added[0].category, QStringLiteral("General"));
    QCOMPARE(done.count(), 1);
  }

  // Stream addresses are taken as typed; an extra header with one is refused.
  void streamAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("taken");
    QTest::newRow("rtsp") << "rtsp://10.0.0.5:8554/live"
                          << "" << true;
    QTest::newRow("rtsps") << "RTSPS://cam.local/Streaming/101"
                           << "" << true;
    // A box holding only blanks and line breaks counts as having no header, so the stream is
    // taken.
    QTest::newRow("rtsp, blank extra") << "rtsp://cam/live"
                                       << " \n"
                                       << true;
    QTest::newRow("rtsp with a header") << "rtsp://cam/live"
                                        << "Cookie: a=1" << false;
    QTest::newRow("http with a header") << "http://cam/a.jpg"
                                        << "Cookie: a=1" << true;
  }
  void streamAddresses() {
    QFETCH(QString, url);
    QFETCH(QString, extra);
    QFETCH(bool, taken);
    ScriptedDialogs dialogs;
    panel->Reset();
    child<QLineEdit>("txtUrl")->setText(url);
    child<QPlainTextEdit>("txtHead")->setPlainText(extra);
    clickAdd();
    if (taken) {
      QCOMPARE(added.size(), 1);
      // An extra header is joined to the address with the character 1, so only the part before it
      // is compared with what was typed.
      QCOMPARE(added[0].url.section(QChar(1), 0, 0), url);
      QVERIFY(dialogs.messages().isEmpty());
    } else {
      QVERIFY(added.isEmpty());
      QCOMPARE(
          dialogs.messages(),
          QStringList{"An RTSP stream takes no extra header. Please clear the Extra Header box."});
    }
  }

  void validation_data() {
    QTest::addColumn<bool>("noCategory");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    // The checks run in the order category, name, URL and stop at the first that fails. This row
    // fails all three and must show only the first message; the next fails two and must stop at
    // the name.
    QTest::newRow("category first") << true << ""
                                    << ""
                                    << "Please choose or create a catagory."
                                    << "Catagory";
    QTest::newRow("name") << false << ""
                          << ""
                          << "Please choose a Name."
                          << "Name";
    QTest::newRow("url") << false << "n"
                         << ""
                         << "Please choose a URL."
                         << "URL";
  }
  void validation() {
    QFETCH(bool, noCategory);
    ScriptedDialogs dialogs;
    panel->Reset();
    if (noCategory) child<QComboBox>("cmbCat")->setCurrentIndex(-1);
    QFETCH(QString, name);
    QFETCH(QString, url);
    child<QLineEdit>("txtName")->setText(name);
    child<QLineEdit>("txtUrl")->setText(url);
    // Ticked so that a submission would follow if the checks let it through; the empty status spy
    // then shows that a refused cam isn't sent either.
    child<QCheckBox>("chkAdd")->setChecked(true);
    QSignalSpy status(child<PageFetcher>("HTTP1"), &PageFetcher::Status);
    QSignalSpy done(panel, &AddCamPanel::Added);
    clickAdd();
    QCOMPARE(dialogs.calls.size(), 1);
    QTEST(dialogs.calls[0].text, "message");
    QTEST(dialogs.calls[0].title, "title");
    QCOMPARE(dialogs.calls[0].icon, Dialogs::Icon::Information);
    QVERIFY(added.isEmpty());
    QCOMPARE(status.count(), 0);
    QCOMPARE(done.count(), 0);
  }

  void submitsEncodedFieldsBeforeAdding() {
    panel->Reset();
    child<QComboBox>("cmbCat")->setCurrentText("Sights");
    child<QLineEdit>("txtName")->setText("Big Ben & Co = 100%#1");
    child<QLineEdit>("txtUrl")->setText("http://cams.example/a.jpg?x=1&y=2");
    child<QCheckBox>("chkAdd")->setChecked(true);
    clickAdd();
    // The cam is in the list at once; the request reaches the server later, through the event
    // loop, and so it is waited for.
    QCOMPARE(added.size(), 1);
    QTRY_COMPARE(server->requests().size(), 1);
    // A space becomes + and the characters that would break up the query are escaped: & to %26, =
    // to %3D, % to %25 and # to %23. The colon, the slashes and the question mark of the address
    // stay as they are.
    QVERIFY(server->requests()[0].startsWith(
        "GET /ovisto/?n=Big+Ben+%26+Co+%3D+100%25%231"
        "&a=http://cams.example/a.jpg?x%3D1%26y%3D2&c=Sights HTTP/1.0\r\n"));
  }

  // The directory's answer is reported, whatever it is.
  void submissionAnswerIsReported() {
    QSignalSpy answered(panel, &AddCamPanel::submissionAnswered);
    panel->Reset();
    child<QComboBox>("cmbCat")->setCurrentText("Sights");
    child<QLineEdit>("txtName")->setText("Ben");
    child<QLineEdit>("txtUrl")->setText("http://cams.example/ben.jpg");
    child<QCheckBox>("chkAdd")->setChecked(true);
    clickAdd();
    // The answer is the 200 reply queued in init(). The text told is the panel's own, not the body
    // the server sent.
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered[0][0].toString(), QStringLiteral("  Submitted: waiting for approval."));
  }

  void extraHeaderStopsSubmissionAndJoinsTheUrlField() {
    panel->Reset();
    auto* chk = child<QCheckBox>("chkAdd");
    chk->setChecked(true);
    child<QPlainTextEdit>("txtHead")->setPlainText("Cookie: a=1\nX-Two: b");
    // The header only disables the box and leaves its tick alone, so clearing the header gives
    // back the choice made before. A ticked box that is disabled must not submit.
    QVERIFY(!chk->isEnabled());
    QVERIFY(chk->isChecked());
    QSignalSpy status(child<PageFetcher>("HTTP1"), &PageFetcher::Status);
    clickAdd();
    QCOMPARE(status.count(), 0);
    // The header follows the address after the character 1, and its line breaks become \r\n. The
    // literal is split because the C of Cookie is a hex digit and would be read as part of the
    // escape.
    QCOMPARE(added.value(0).url, QStringLiteral("http://\x01"
                                                "Cookie: a=1\r\nX-Two: b"));
    child<QPlainTextEdit>("txtHead")->clear();
    QVERIFY(chk->isEnabled());
    QVERIFY(chk->isChecked());
  }

  void addsToTheRealCamList() {
    ScriptedDialogs dialogs;
    // Declared before the panel, which keeps a pointer to it, so the panel is destroyed first.
    CamList cams;
    AddCamPanel real(&cams);
    real.Reset();
    real.findChild<QLineEdit*>("txtUrl")->setText("cams.example/x.jpg");
    real.findChild<QPlainTextEdit*>("txtHead")->setPlainText("Cookie: a");
    // This panel is never shown, so the button is pressed through click() and not with a mouse
    // event.
    real.findChild<QPushButton*>("cmdAdd")->click();
    // Added as New and found as new: the lookup doesn't mind the case of the name.
    QCOMPARE(cams.ReturnUrlViaName("new"), QStringLiteral("cams.example/x.jpg\x01"
                                                          "Cookie: a"));
    real.findChild<QPushButton*>("cmdAdd")->click();
    QCOMPARE(dialogs.messages(), QStringList{"Cam is already in your list."});
  }

  // Relies on the fresh panel from init() coming up without a tick. Reset() doesn't take a tick
  // away, as the login test below shows.
  void untickedIsNotSubmitted() {
    panel->Reset();
    QSignalSpy status(child<PageFetcher>("HTTP1"), &PageFetcher::Status);
    clickAdd();
    QCOMPARE(added.size(), 1);
    QCOMPARE(status.count(), 0);
  }

  // A login goes into the URL field as "user@", its password to the keyring,
  // and such a cam is never submitted.
  void loginStaysOutOfTheFieldAndTheDirectory_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("secret");
    // clang-format off
    QTest::newRow("boxes") << "http://cam:8080/a.jpg" << "admin" << "pw"
                           << "http://admin@cam:8080/a.jpg" << "http://admin@cam:8080" << "pw";
    // The login is split at its first colon: op is the user and the rest, p:w, is the password
    // with a colon of its own.
    QTest::newRow("in the address") << "http://op:p:w@cam/a.jpg" << "" << ""
                                    << "http://op@cam/a.jpg" << "http://op@cam:80" << "p:w";
    // Without a password nothing needs to be stored; looking up a missing entry gives the empty
    // text that is expected.
    QTest::newRow("user only") << "http://cam/a.jpg" << "viewer" << ""
                               << "http://viewer@cam/a.jpg" << "http://viewer@cam:80" << "";
    // clang-format on
  }
  void loginStaysOutOfTheFieldAndTheDirectory() {
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    MemoryPasswordStore store;
    Passwords passwords(&store);
    Passwords::setInstance(&passwords);
    panel->Reset();
    auto* chk = child<QCheckBox>("chkAdd");
    chk->setChecked(true);
    child<QLineEdit>("txtUrl")->setText(url);
    child<QLineEdit>("txtUser")->setText(user);
    child<QLineEdit>("txtPassword")->setText(password);
    QCOMPARE(child<QLineEdit>("txtPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(!chk->isEnabled());
    QSignalSpy status(child<PageFetcher>("HTTP1"), &PageFetcher::Status);
    clickAdd();
    // The instance points at a local object, so it is taken back before the first check that could
    // leave the function early.
    Passwords::setInstance(nullptr);
    QCOMPARE(status.count(), 0);
    QCOMPARE(added.size(), 1);
    QTEST(added[0].url, "field");
    QFETCH(QString, id);
    QTEST(store.secrets.value(id), "secret");
    // Without a login the box is free again, with its tick.
    panel->Reset();
    // Reset() has emptied the login boxes, and that alone frees the box.
    QVERIFY(chk->isEnabled());
    QVERIFY(chk->isChecked());
  }
};

QTEST_MAIN(TestAddCamPanel)
#include "tst_addcampanel.moc"
