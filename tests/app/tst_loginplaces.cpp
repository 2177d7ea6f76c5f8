/*
 * Drives a MainWindow against a test web server that demands a login, and checks that a password
 * typed into the window, or given on its command line, goes out with the request right after the
 * server's challenge. The data function crosses places, schemes and stores; each row then starts
 * from an empty program directory with its own Passwords object over the chosen store. The row
 * compares what Passwords holds in memory, then waits for a picture or an error, then reads the
 * server's access log. The window lives in an inner block, so it is gone before the dialogs,
 * passwords and stores it ran with.
 */
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/CommandLine.h"
#include "app/Handoff.h"
#include "app/MainWindow.h"
#include "common/PasswordStore.h"
#include "common/ProgramDir.h"
#include "common/UserInfo.h"
#include "support/ScriptedDialogs.h"
#include "support/WebPeer.h"
#include "viewer/WebCam.h"

namespace {

QByteArray jpeg() {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return buffer.data();
}

// A keyring that first asks to be unlocked: nothing it is asked answers until
// the test lets it, long after the cam's first request.
class LateStore final : public PasswordStore {
 public:
  // Filled only when a queued write is answered, so an id that is absent after write() shows that
  // the answer has not run yet.
  QHash<QString, QString> secrets;
  int asked = 0;

  void read(const QString& id, ReadDone done) override {
    ++asked;
    // The lookup is made when the answer runs, not now, so a read queued behind a write of the
    // same id sees the written password.
    m_pending.append([this, id, done] {
      const auto it = secrets.constFind(id);
      done(it == secrets.constEnd() ? Status::NotFound : Status::Found, it.value());
    });
  }
  void write(const QString& id, const QString& password, WriteDone done) override {
    ++asked;
    m_pending.append([this, id, password, done] {
      secrets.insert(id, password);
      if (done) done(true);
    });
  }
  // Acts at once: there is no callback to hold back, so nothing is queued for unlock().
  void remove(const QString& id) override { secrets.remove(id); }
  // Answers everything asked so far from the event loop, as a keyring's reply would.
  void unlock() {
    // The exchange empties the queue before anything is posted. A request made from inside an
    // answer therefore lands in the new list and waits for the next unlock().
    for (const std::function<void()>& answer : std::exchange(m_pending, {}))
      QTimer::singleShot(0, answer);
  }

 private:
  // Each closure captures this, so the store has to outlive the answers already posted to the
  // event loop.
  QList<std::function<void()>> m_pending;
};

enum class Place { GotoBar, AddCamPanel, CommandLine };
// None is played by a MemoryPasswordStore marked unavailable, Late by LateStore.
enum class Store { None, Late };

}  // namespace

// QFETCH and addColumn carry values through QVariant, which needs the enums declared as metatypes.
Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(Store)

// A password typed anywhere the user can type one reaches the cam's first
// request after the server's challenge, with no dialog, whatever the keyring.
class TestLoginPlaces : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Three places, two schemes and two stores give twelve rows, named like "goto bar, Basic, late
  // store".
  void typedPasswordAnswersTheFirstChallenge_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<Store>("store");
    const std::pair<const char*, Place> places[] = {{"goto bar", Place::GotoBar},
                                                    {"add-cam panel", Place::AddCamPanel},
                                                    {"command line", Place::CommandLine}};
    for (const auto& [placeName, place] : places)
      for (const char* scheme : {"Basic", "Digest"})
        for (const auto& [storeName, store] :
             {std::pair{"no secret store", Store::None}, std::pair{"late store", Store::Late}})
          QTest::addRow("%s, %s, %s", placeName, scheme, storeName)
              << place << QString::fromLatin1(scheme) << store;
  }
  void typedPasswordAnswersTheFirstChallenge() {
    QFETCH(Place, place);
    QFETCH(QString, scheme);
    QFETCH(Store, store);
    // The colon inside the password matters: "viewer:p4ss:w0rd@" has to split at the first colon.
    // A split at the last one would give the user "viewer:p4ss" and the password "w0rd".
    const QString secret = QStringLiteral("p4ss:w0rd");
    QString why;
    std::unique_ptr<WebPeer> server = scheme == "Basic"
                                          ? WebPeer::apacheBasic("viewer", secret, &why)
                                          : WebPeer::apacheDigest("viewer", secret, &why);
    QVERIFY2(server, qPrintable(why));
    server->put("cam.jpg", jpeg());
    const QString bare = "http://" + server->hostPort() + "/cam.jpg";
    const QString typed = "http://viewer:" + secret + "@" + server->hostPort() + "/cam.jpg";
    // Built from an address with the user but no password. The same key has to find the password
    // whichever place it was typed in.
    const userinfo::Key key = *userinfo::keyOf("http://viewer@" + server->hostPort() + "/cam.jpg");

    QDir(programdir::path()).removeRecursively();
    QDir().mkpath(programdir::path());
    MemoryPasswordStore none;
    none.available = false;
    LateStore late;
    Passwords passwords(store == Store::Late ? static_cast<PasswordStore*>(&late) : &none);
    Passwords::setInstance(&passwords);
    // A scope guard: its deleter clears the global instance on any way out, including the early
    // return of a failed QVERIFY. It is declared after passwords, so it runs before that object is
    // destroyed.
    const std::unique_ptr<Passwords, void (*)(Passwords*)> uninstall(
        &passwords, [](Passwords*) { Passwords::setInstance(nullptr); });
    ScriptedDialogs dialogs;
    {
      MainWindow window;
      const auto command =
          place == Place::CommandLine
              ? std::optional<QString>(handoff::commandText(commandline::commandArguments({typed})))
              : std::nullopt;
      // The spies are attached before Form_Load, since in the command line rows the address is
      // handed over there and its request can start at once.
      QSignalSpy shown(window.cam(), &WebCam::ImageChange);
      QSignalSpy errors(window.cam(), &WebCam::Error);
      window.Form_Load(command);
      window.show();
      auto* bar = window.findChild<QComboBox*>("cmbUrl");
      QVERIFY(bar);
      if (place == Place::GotoBar) {
        bar->setEditText(typed);
        QTest::keyClick(bar, Qt::Key_Return);
      } else if (place == Place::AddCamPanel) {
        window.findChild<QComboBox*>("cmbCat")->setCurrentIndex(0);
        window.findChild<QLineEdit*>("txtName")->setText("Door");
        // The panel has separate fields for user and password, so the address goes in without a
        // login.
        window.findChild<QLineEdit*>("txtUrl")->setText(bare);
        window.findChild<QLineEdit*>("txtUser")->setText("viewer");
        window.findChild<QLineEdit*>("txtPassword")->setText(secret);
        window.findChild<QPushButton*>("cmdAdd")->click();
      }
      // In memory at once, before any keyring has said a word.
      QCOMPARE(passwords.known(key), std::optional<QString>(secret));
      // Entering the new cam's name is what opens it here. The name carries no login, so the
      // password can only come from what the panel stored.
      if (place == Place::AddCamPanel) {
        bar->setEditText("Door");
        QTest::keyClick(bar, Qt::Key_Return);
      }
      // Waiting for either outcome lets a failed load end the wait at once instead of after twenty
      // seconds.
      QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() || !errors.isEmpty(), 20000);
      // With no error the nested value(0) calls fall back to empty defaults and the comparison
      // passes; with one, the failure prints the error's text.
      QCOMPARE(errors.value(0).value(0).toString(), QString());
      QVERIFY(dialogs.loginPrompts.isEmpty());

      // One challenge, and the very next request carries the login and is served.
      const QStringList log = server->accessLog();
      QVERIFY2(log.size() >= 2, qPrintable(log.join('\n')));
      QVERIFY2(log[0].contains(" 401 auth=-"), qPrintable(log.join('\n')));
      QVERIFY2(log[1].contains(" 200 auth=" + scheme + " "), qPrintable(log.join('\n')));

      // The picture has already been served while the store had answered nothing. Only now is the
      // queued write let through, and the password must arrive under the key's id.
      if (store == Store::Late) {
        const QString id = key.id();
        QVERIFY(!late.secrets.contains(id));
        late.unlock();
        QTRY_COMPARE_WITH_TIMEOUT(late.secrets.value(id), secret, 20000);
      }
      window.endProgram();
    }
  }
};

QTEST_MAIN(TestLoginPlaces)
#include "tst_loginplaces.moc"
