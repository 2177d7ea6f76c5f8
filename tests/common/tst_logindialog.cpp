#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/LoginDialog.h"

Q_DECLARE_METATYPE(Dialogs::LoginPrompt)

class TestLoginDialog : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void shows_data();
  void shows();
  void answers();
  void withoutSecretStoreRememberIsOff();
};

void TestLoginDialog::withoutSecretStoreRememberIsOff() {
  Dialogs::LoginPrompt prompt{"cam", "r", "admin", false, false};
  prompt.canRemember = false;
  LoginDialog d(prompt);
  auto* remember = d.findChild<QCheckBox*>("chkRemember");
  QVERIFY(!remember->isEnabled());
  QVERIFY(!remember->isChecked());
  QVERIFY(remember->toolTip().contains("secret store"));
  QVERIFY(!d.login().remember);
}

void TestLoginDialog::shows_data() {
  QTest::addColumn<Dialogs::LoginPrompt>("prompt");
  QTest::addColumn<QString>("intro");
  QTest::addColumn<bool>("unencryptedNote");
  QTest::addColumn<bool>("refusedNote");
  QTest::newRow("digest") << Dialogs::LoginPrompt{"cam.local:8080", "Garden", "", false, false}
                          << "cam.local:8080 asks for a user name and password for \"Garden\"."
                          << false << false;
  QTest::newRow("basic over http")
      << Dialogs::LoginPrompt{"cam.local", "", "admin", true, false}
      << "cam.local asks for a user name and password." << true << false;
  QTest::newRow("refused") << Dialogs::LoginPrompt{"cam", "r", "admin", false, true}
                           << "cam asks for a user name and password for \"r\"." << false << true;
}

void TestLoginDialog::shows() {
  QFETCH(Dialogs::LoginPrompt, prompt);
  QFETCH(QString, intro);
  QFETCH(bool, unencryptedNote);
  QFETCH(bool, refusedNote);
  LoginDialog d(prompt);
  QCOMPARE(d.findChild<QLabel*>("lblServer")->text(), intro);
  QCOMPARE(d.findChild<QLabel*>("lblUnencrypted") != nullptr, unencryptedNote);
  QCOMPARE(d.findChild<QLabel*>("lblRefused") != nullptr, refusedNote);
  QCOMPARE(d.findChild<QLineEdit*>("txtUser")->text(), prompt.user);
  QCOMPARE(d.findChild<QLineEdit*>("txtPassword")->echoMode(), QLineEdit::Password);
  QVERIFY(d.findChild<QCheckBox*>("chkRemember")->isChecked());
  // OK needs a user name.
  QCOMPARE(d.findChild<QPushButton*>("cmdOk")->isEnabled(), !prompt.user.isEmpty());
}

void TestLoginDialog::answers() {
  LoginDialog d(Dialogs::LoginPrompt{"cam", "r", "", false, false});
  QTest::keyClicks(d.findChild<QLineEdit*>("txtUser"), "admin");
  QVERIFY(d.findChild<QPushButton*>("cmdOk")->isEnabled());
  QTest::keyClicks(d.findChild<QLineEdit*>("txtPassword"), "p@ss w:rd");
  d.findChild<QCheckBox*>("chkRemember")->setChecked(false);
  const Dialogs::Login login = d.login();
  QCOMPARE(login.user, QStringLiteral("admin"));
  QCOMPARE(login.password, QStringLiteral("p@ss w:rd"));
  QVERIFY(!login.remember);
  // The typed password is never shown.
  QVERIFY(d.findChild<QLineEdit*>("txtPassword")->displayText() != login.password);
}

QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
