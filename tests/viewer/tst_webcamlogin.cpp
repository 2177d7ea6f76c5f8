#include <QSignalSpy>
#include <QtTest>

#include "TestPictures.h"
#include "common/PasswordStore.h"
#include "net/HttpAuth.h"
#include "support/ScriptedDialogs.h"
#include "support/WebPeer.h"
#include "viewer/WebCam.h"

// The viewer asks for a login through the dialogs when the server wants one
// it does not know.
class TestWebCamLogin : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() { httpauth::AnswerCache::instance().clear(); }

  void dialogAnswers_data() {
    QTest::addColumn<bool>("answer");  // OK with the right login, else Cancel
    QTest::newRow("ok") << true;
    QTest::newRow("cancel") << false;
  }
  void dialogAnswers() {
    QFETCH(bool, answer);
    QString why;
    std::unique_ptr<WebPeer> server = WebPeer::nginxBasic("viewer", "right", &why);
    QVERIFY2(server, qPrintable(why));
    server->put("a.jpg", bitmapOf(testPicture(1)));
    MemoryPasswordStore store;
    Passwords passwords(&store);
    Passwords::setInstance(&passwords);
    ScriptedDialogs dialogs;
    if (answer) dialogs.logins.enqueue(Dialogs::Login{"viewer", "right", true});

    WebCam cam;
    QSignalSpy shown(&cam, &WebCam::ImageChange);
    QSignalSpy errors(&cam, &WebCam::Error);
    cam.setUrl("http://" + server->hostPort() + "/a.jpg");
    cam.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() || !errors.isEmpty(), 20000);
    Passwords::setInstance(nullptr);

    QCOMPARE(dialogs.loginPrompts.size(), 1);
    const Dialogs::LoginPrompt& p = dialogs.loginPrompts[0];
    QCOMPARE(p.host, server->hostPort());
    QCOMPARE(p.realm, QString(WebPeer::kRealm));
    QVERIFY(p.plainText);  // Basic over plain HTTP
    QVERIFY(!p.retry);
    if (answer) {
      QCOMPARE(shown.size(), 1);
      QCOMPARE(store.secrets.value("http://viewer@127.0.0.1:" + QString::number(server->port())),
               QStringLiteral("right"));
    } else {
      QCOMPARE(errors.value(0).value(0).toString(), QStringLiteral("Login refused"));
      QVERIFY(store.secrets.isEmpty());
    }
  }
};

QTEST_MAIN(TestWebCamLogin)
#include "tst_webcamlogin.moc"
