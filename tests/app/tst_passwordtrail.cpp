/*
 * Runs the main window against a local Digest-protected web server and then searches for leaks of
 * the password. The password enters twice, once inside an address in list.dat and once typed into
 * the address box. Meanwhile a message handler collects the program's Qt messages in g_output. The
 * checks on files and messages come after the window is destroyed, so they also cover what is
 * written or printed during shutdown.
 */
#include <QBuffer>
#include <QComboBox>
#include <QDirIterator>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "app/MainWindow.h"
#include "camlist/CamList.h"
#include "common/PasswordStore.h"
#include "common/ProgramDir.h"
#include "support/ScriptedDialogs.h"
#include "support/WebPeer.h"
#include "viewer/WebCam.h"

namespace {

QStringList g_output;

void capture(QtMsgType, const QMessageLogContext&, const QString& text) { g_output << text; }

QByteArray jpeg(Qt::GlobalColor color) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(color);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return buffer.data();
}

}  // namespace

// A whole run with a cam behind a login, on a desktop without a keyring:
// afterwards the password is in no file of the program directory and in
// nothing the program printed.
class TestPasswordTrail : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void passwordLeavesNoTrail() {
    const QString secret = QStringLiteral("Zq7-trail-S3cret");
    QString why;
    std::unique_ptr<WebPeer> server = WebPeer::apacheDigest("viewer", secret, &why);
    QVERIFY2(server, qPrintable(why));
    server->put("a.jpg", jpeg(Qt::darkGreen));
    server->put("b.jpg", jpeg(Qt::darkBlue));

    // Leftovers from an earlier run would blur the search below. The removal takes the directory
    // itself too, so it has to be made again before list.dat can be opened.
    QDir(programdir::path()).removeRecursively();
    QDir().mkpath(programdir::path());
    {
      QFile list(programdir::file("list.dat"));
      QVERIFY(list.open(QIODevice::WriteOnly));
      // Byte 0xff separates the fields. A \x escape takes in every hex digit that follows, so a
      // field starting with 0-9 or a-f would need the literal split there.
      list.write("Cams\xffGarden\xffhttp://viewer:" + secret.toUtf8() + "@" +
                 server->hostPort().toUtf8() + "/a.jpg\r\n");
    }

    MemoryPasswordStore noKeyring;
    noKeyring.available = false;
    Passwords passwords(&noKeyring);
    Passwords::setInstance(&passwords);
    ScriptedDialogs dialogs;
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    {
      // The inner scope destroys the window while capture is still installed.
      MainWindow window;
      window.Form_Load(std::nullopt);
      window.show();
      WebCam* cam = window.cam();
      QSignalSpy shown(cam, &WebCam::ImageChange);
      QSignalSpy errors(cam, &WebCam::Error);
      auto* bar = window.findChild<QComboBox*>("cmbUrl");
      QVERIFY(bar);

      // The cam from the list, by name; then an address typed with its password.
      for (const QString& typed : {QStringLiteral("Garden"), "http://viewer:" + secret + "@" +
                                                                 server->hostPort() + "/b.jpg"}) {
        bar->setEditText(typed);
        QTest::keyClick(bar, Qt::Key_Return);
        // Either signal ends the wait, so a failed load is reported by the next line at once, not
        // after 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() || !errors.isEmpty(), 20000);
        // With no error recorded, value(0) yields an empty default, which compares equal;
        // otherwise the failure shows the error text.
        QCOMPARE(errors.value(0).value(0).toString(), QString());
        QVERIFY(!shown.last().at(1).toString().contains(secret));
        QVERIFY(shown.last().at(1).toString().contains("viewer@"));
        // Without this the second round would be satisfied by the first round's image.
        shown.clear();
      }
      QVERIFY(dialogs.loginPrompts.isEmpty());
      QVERIFY(!cam->Url().contains(secret));
      QCOMPARE(cam->Url(), "viewer@" + server->hostPort() + "/b.jpg");
      QVERIFY(!bar->currentText().contains(secret));
      for (int i = 0; i < bar->count(); ++i) QVERIFY(!bar->itemText(i).contains(secret));
      window.cList_AddFavorite("Garden", cam->Url());
      window.endProgram();
    }
    qInstallMessageHandler(previous);
    Passwords::setInstance(nullptr);

    // As text, as UTF-16 text, and as a Basic login would carry it.
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    const QList<QByteArray> forms = {secret.toUtf8(), utf16,
                                     QByteArray("viewer:" + secret.toUtf8()).toBase64()};
    QDirIterator it(programdir::path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
      QFile f(it.next());
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QByteArray bytes = f.readAll();
      for (const QByteArray& form : forms)
        QVERIFY2(!bytes.contains(form), qPrintable(f.fileName()));
      ++files;
    }
    // An empty directory would pass the loop without checking anything.
    QVERIFY(files >= 2);  // list.dat and pref.ini at least
    QFile list(programdir::file("list.dat"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // The address must survive with its user name, so losing the whole entry doesn't count as
    // success.
    QVERIFY(list.readAll().contains("viewer@" + server->hostPort().toUtf8() + "/a.jpg"));
    for (const QString& line : std::as_const(g_output))
      QVERIFY2(!line.contains(secret), qPrintable(line));
    // The server saw the login, so the password really was used.
    QVERIFY(server->accessLog().join('\n').contains("auth=Digest username="));
  }
};

QTEST_MAIN(TestPasswordTrail)
#include "tst_passwordtrail.moc"
