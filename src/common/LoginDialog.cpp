/*
 * Builds a modal login form from a prompt and hands back what was typed. The notice of a refused
 * login and the warning about an unencrypted one are added only when the prompt asks for them. Ok
 * is enabled only while the user name has text, which updateOk() checks at the end of construction
 * and after each edit. login() reads the widgets directly, so it must be called while the dialog
 * still exists.
 */
#include "common/LoginDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(const Dialogs::LoginPrompt& prompt, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLogin"));
  setWindowTitle(tr("Login"));
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(this);
  intro->setObjectName(QStringLiteral("lblServer"));
  intro->setWordWrap(true);
  // The realm is text from outside; left to detect the format itself, the label would render
  // markup found in it.
  intro->setTextFormat(Qt::PlainText);
  const QString realm = prompt.realm.isEmpty() ? QString() : tr(" for \"%1\"").arg(prompt.realm);
  // Both places are filled in one call, so a "%2" inside the host is not taken for the realm's
  // place.
  intro->setText(tr("%1 asks for a user name and password%2.").arg(prompt.host, realm));
  layout->addWidget(intro);

  if (prompt.retry) {
    auto* refused = new QLabel(tr("The user name or password was refused."), this);
    refused->setObjectName(QStringLiteral("lblRefused"));
    refused->setWordWrap(true);
    layout->addWidget(refused);
  }

  auto* form = new QFormLayout;
  m_user = new QLineEdit(prompt.user, this);
  m_user->setObjectName(QStringLiteral("txtUser"));
  m_password = new QLineEdit(this);
  m_password->setObjectName(QStringLiteral("txtPassword"));
  m_password->setEchoMode(QLineEdit::Password);
  form->addRow(tr("User:"), m_user);
  form->addRow(tr("Password:"), m_password);
  layout->addLayout(form);

  m_remember = new QCheckBox(tr("Remember"), this);
  m_remember->setObjectName(QStringLiteral("chkRemember"));
  m_remember->setChecked(prompt.canRemember);
  // Unchecked and disabled together, the box makes login() report remember as false.
  if (!prompt.canRemember) {
    m_remember->setEnabled(false);
    m_remember->setToolTip(
        tr("No secret store is running: the password is kept only until Ovisto ends."));
  }
  layout->addWidget(m_remember);

  if (prompt.plainText) {
    auto* warning = new QLabel(
        tr("This server does not protect the login: the password goes out unencrypted."), this);
    warning->setObjectName(QStringLiteral("lblUnencrypted"));
    warning->setWordWrap(true);
    layout->addWidget(warning);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttons"));
  m_ok = buttons->button(QDialogButtonBox::Ok);
  m_ok->setObjectName(QStringLiteral("cmdOk"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_user, &QLineEdit::textChanged, this, &LoginDialog::updateOk);
  // The text given to the user field's constructor came before the connection, so the button's
  // first state has to be set by hand.
  updateOk();

  (prompt.user.isEmpty() ? m_user : m_password)->setFocus();
  setMinimumWidth(320);
}

Dialogs::Login LoginDialog::login() const {
  return {m_user->text(), m_password->text(), m_remember->isChecked()};
}

// An empty password is accepted; only the user name is required.
void LoginDialog::updateOk() { m_ok->setEnabled(!m_user->text().isEmpty()); }
