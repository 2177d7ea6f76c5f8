/*
 * Fetches one picture from an nginx server that wants a Basic login, with scripted answers
 * standing in for the login dialog. Each row runs the whole path: the WebCam is refused, the
 * dialog is prompted once, and then either the picture or an error arrives. The store, the
 * Passwords object and the dialogs are locals that must exist before Refresh starts the fetch.
 */
#include <QSignalSpy>
#include <QtTest>

#include "TestPictures.h"
#include "common/PasswordStore.h"
#include "net/HttpAuth.h"
#include "support/ScriptedDialogs.h"
#include "support/ViewerParts.h"
#include "support/WebPeer.h"
#include "viewer/TextStrip.h"
#include "viewer/WebCam.h"

// The viewer asks for a login through the dialogs when the server wants one
// it does not know.
class TestWebCamLogin : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Runs before each data row, so that an answer cached by one row cannot log in the next without
  // its dialog.
  void init() { httpauth::AnswerCache::instance().clear(); }

  void dialogAnswers_data() {
    QTest::addColumn<bool>("answer");   // OK with the right login, else Cancel
    QTest::addColumn<bool>("keyring");  // a secret store is there
    QTest::newRow("ok") << true << true;
    QTest::newRow("cancel") << false << true;
    QTest::newRow("ok without a keyring") << true << false;
  }
  void dialogAnswers() {
    QFETCH(bool, answer);
    QFETCH(bool, keyring);
    QString why;
    std::unique_ptr<WebPeer> server = WebPeer::nginxBasic("viewer", "right", &why);
    QVERIFY2(server, qPrintable(why));
    server->put("a.jpg", bitmapOf(testPicture(1)));
    MemoryPasswordStore store;
    store.available = keyring;
    Passwords passwords(&store);
    Passwords::setInstance(&passwords);
    ScriptedDialogs dialogs;
    // With nothing queued, the scripted dialog counts as cancelled.
    if (answer) dialogs.logins.enqueue(Dialogs::Login{"viewer", "right", true});

    WebCam cam;
    QString statusWhileOpen;
    // The status is read while the dialog is open, as the end of the fetch prints over it.
    dialogs.whileLoginOpen = [&] { statusWhileOpen = viewerparts::lbl(cam)->Tag(); };
    QSignalSpy shown(&cam, &WebCam::ImageChange);
    QSignalSpy errors(&cam, &WebCam::Error);
    cam.setUrl("http://" + server->hostPort() + "/a.jpg");
    cam.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() || !errors.isEmpty(), 20000);
    // Reset ahead of the comparisons, since a failing QCOMPARE returns at once and the instance
    // points at a local.
    Passwords::setInstance(nullptr);

    QCOMPARE(dialogs.loginPrompts.size(), 1);
    const Dialogs::LoginPrompt& p = dialogs.loginPrompts[0];
    QCOMPARE(p.host, server->hostPort());
    QCOMPARE(p.realm, QString(WebPeer::kRealm));
    QVERIFY(p.plainText);  // Basic over plain HTTP
    QVERIFY(!p.retry);
    QCOMPARE(p.canRemember, keyring);
    QCOMPARE(statusWhileOpen, QStringLiteral("  Waiting for login\u2026"));
    if (answer) {
      QCOMPARE(shown.size(), 1);
      // The key carries the user and the port. Without a keyring nothing is stored, so value()
      // gives an empty string.
      QCOMPARE(store.secrets.value("http://viewer@127.0.0.1:" + QString::number(server->port())),
               keyring ? QStringLiteral("right") : QString());
    } else {
      QCOMPARE(errors.value(0).value(0).toString(), QStringLiteral("Login refused"));
      QVERIFY(store.secrets.isEmpty());
    }
  }
};

QTEST_MAIN(TestWebCamLogin)
#include "tst_webcamlogin.moc"
