/*
 * Lets the user edit one cam's category, name, address, login, header lines and stream settings,
 * and hands the result to the cam list. setCam() splits the login out of the address, fills the
 * boxes and remembers the cam's URL field in m_field. Update joins address and header lines into a
 * new field and has the list replace the selected cam. If the list accepts, the stream settings
 * move from m_field to the new field. A password typed here goes to the password store, while the
 * address keeps just the user name.
 */
#include "camlist/CamPropertiesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "camlist/CamEntry.h"
#include "camlist/CamList.h"
#include "common/Dialogs.h"
#include "common/PasswordStore.h"
#include "common/StreamField.h"
#include "common/StreamPrefs.h"
#include "common/UserInfo.h"

// The list is held by reference and has to outlive the dialog. The boxes are children of the
// dialog, which deletes them.
CamPropertiesDialog::CamPropertiesDialog(CamList& list, QWidget* parent)
    : QDialog(parent), m_list(list) {
  setObjectName(QStringLiteral("frmEdit"));
  setModal(true);

  cmbCat = new QComboBox(this);
  cmbCat->setObjectName(QStringLiteral("cmbCat"));
  cmbCat->setEditable(true);
  cmbCat->setInsertPolicy(QComboBox::NoInsert);
  // Categories differ by letter case, so completion must not change it; and
  // it only offers names, so a shorter new name is not taken over ("Sight"
  // typed stays "Sight" beside "Sights").
  if (QCompleter* c = cmbCat->completer()) {
    c->setCaseSensitivity(Qt::CaseSensitive);
    c->setCompletionMode(QCompleter::PopupCompletion);
  }
  txtName = new QLineEdit(this);
  txtName->setObjectName(QStringLiteral("txtName"));
  txtUrl = new QLineEdit(this);
  txtUrl->setObjectName(QStringLiteral("txtUrl"));
  txtUser = new QLineEdit(this);
  txtUser->setObjectName(QStringLiteral("txtUser"));
  txtPassword = new QLineEdit(this);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  txtPassword->setEchoMode(QLineEdit::Password);
  txtExtra = new QPlainTextEdit(this);
  txtExtra->setObjectName(QStringLiteral("txtExtra"));
  txtExtra->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab leaves the box instead of typing a tab character, so the tab order set below also works
  // from here.
  txtExtra->setTabChangesFocus(true);
  txtExtra->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtSubUrl = new QLineEdit(this);
  txtSubUrl->setObjectName(QStringLiteral("txtSubUrl"));
  txtSubUrl->setToolTip(tr("A second, smaller stream of this cam, played on the wall"));
  chkUdp = new QCheckBox(tr("Stream over UDP"), this);
  chkUdp->setObjectName(QStringLiteral("chkUdp"));
  chkUdp->setToolTip(tr("RTSP: receive the video over UDP instead of the RTSP connection"));
  // Starts with the two stream boxes disabled. It touches txtSubUrl and chkUdp, so both must exist
  // by now.
  setStreamSettings(nullptr);
  cmdGo = new QPushButton(tr("Update"), this);
  cmdGo->setObjectName(QStringLiteral("cmdGo"));
  cmdGo->setDefault(true);
  cmdCan = new QPushButton(tr("Cancel"), this);
  cmdCan->setObjectName(QStringLiteral("cmdCan"));

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 6, 6);
  // The label array's elements 0 to 3 as before; the login's come after them.
  struct Row {
    int element;
    QString caption;
    QWidget* box;
  };
  // The array's order is the order on screen, while element only names the label: Extra stands in
  // the sixth row yet its label is lbl3.
  const Row rows[] = {{0, tr("Catagory: "), cmbCat},      {1, tr("Name: "), txtName},
                      {2, tr("Url: "), txtUrl},           {4, tr("User: "), txtUser},
                      {5, tr("Password: "), txtPassword}, {3, tr("Extra: "), txtExtra},
                      {6, tr("Wall: "), txtSubUrl},       {7, QString(), chkUdp}};
  int line = 0;
  for (const Row& r : rows) {
    auto* label = new QLabel(r.caption, this);
    label->setObjectName(QStringLiteral("lbl%1").arg(r.element));
    label->setBuddy(r.box);
    const bool top = r.box == txtExtra;
    grid->addWidget(label, line, 0, Qt::AlignRight | (top ? Qt::AlignTop : Qt::AlignVCenter));
    grid->addWidget(r.box, line, 1);
    ++line;
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdGo);
  buttons->addWidget(cmdCan);
  grid->addLayout(buttons, line, 0, 1, 2);
  grid->setColumnMinimumWidth(1, 193);
  // After the loop line is 8, so line - 3 is row 5, the Extra box, which takes the spare height. A
  // row added below Extra changes the 3.
  grid->setRowStretch(line - 3, 1);
  resize(271, 265);

  // Each call links just two widgets, so the calls form a chain from top to bottom; a new box has
  // to be linked in at its place.
  setTabOrder(cmbCat, txtName);
  setTabOrder(txtName, txtUrl);
  setTabOrder(txtUrl, txtUser);
  setTabOrder(txtUser, txtPassword);
  setTabOrder(txtPassword, txtExtra);
  setTabOrder(txtExtra, txtSubUrl);
  setTabOrder(txtSubUrl, chkUdp);
  setTabOrder(chkUdp, cmdGo);
  setTabOrder(cmdGo, cmdCan);

  connect(cmdGo, &QPushButton::clicked, this, &CamPropertiesDialog::cmdGo_Click);
  connect(cmdCan, &QPushButton::clicked, this, &CamPropertiesDialog::cmdCan_Click);
}

void CamPropertiesDialog::setCam(const QString& caption, const QString& category,
                                 const QString& name, const QString& url, const QString& extra) {
  setWindowTitle(caption);
  cmbCat->setCurrentText(category);
  txtName->setText(name);
  // The address box shows no login: user and password have boxes of their own.
  const userinfo::Parts login = userinfo::split(url);
  txtUrl->setText(login.bare);
  txtUser->setText(login.user);
  txtPassword->setText(login.password);
  // The hint is a placeholder and not text, so it is not read back as a password. An empty box
  // leaves the stored password alone, see urlText().
  txtPassword->setPlaceholderText(login.hasUser && !login.hasPassword ? tr("(kept)") : QString());
  QString shown = extra;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  txtExtra->setPlainText(shown);
  // Built from the arguments and not from the boxes, because this is the key the cam's stream
  // settings are looked up by. Without settings the two boxes show the defaults of StreamPrefs.
  m_field = camlist::makeUrlField(url, extra);
  const StreamPrefs prefs = m_streams ? StreamPrefs::read(*m_streams, m_field) : StreamPrefs();
  txtSubUrl->setText(prefs.sub);
  chkUdp->setChecked(prefs.udp);
}

// The pointer is borrowed, not owned. setCam() reads through it, so settings handed over later
// would not reach the boxes.
void CamPropertiesDialog::setStreamSettings(IniFile* settings) {
  m_streams = settings;
  txtSubUrl->setEnabled(settings);
  chkUdp->setEnabled(settings);
}

// Undoes the line break change of setCam(): "A\nB" in the box becomes "A\r\nB".
QString CamPropertiesDialog::extraText() const {
  QString text = txtExtra->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return text;
}

// Has a side effect: a password that is not empty is stored under the key of the finished address.
// Call it only once the edit is to go ahead.
QString CamPropertiesDialog::urlText() const {
  // A login typed into the address box wins over the boxes.
  const userinfo::Parts typed = userinfo::split(txtUrl->text());
  // User and password are chosen separately: an address typed with a user but no password still
  // takes the password from its box.
  const QString user = typed.hasUser ? typed.user : txtUser->text();
  const QString password = typed.hasPassword ? typed.password : txtPassword->text();
  QString url = userinfo::withUser(typed.bare, user);
  if (const std::optional<userinfo::Key> key = userinfo::keyOf(url); key && !password.isEmpty())
    Passwords::instance().keep(*key, password, true);
  return url;
}

void CamPropertiesDialog::cmdGo_Click() {
  // Returns before urlText() runs, so nothing is stored, the list is untouched and the dialog
  // stays open for a correction.
  if (streamfield::isStream(txtUrl->text()) && !txtExtra->toPlainText().trimmed().isEmpty()) {
    Dialogs::instance().message(this, streamfield::extraHeaderRefused(),
                                streamfield::extraHeaderTitle(), Dialogs::Icon::Information);
    return;
  }
  const QString field = camlist::makeUrlField(urlText(), extraText());
  // A password typed into the sub-stream's address goes to the keyring, as for the cam's own.
  const QString sub = Passwords::instance().takeFrom(txtSubUrl->text().trimmed(), true);
  // A refused edit (the address is another cam's) leaves both cams' settings alone.
  if (m_list.UpdateSelected(txtName->text(), field, cmbCat->currentText()) && m_streams) {
    // The settings follow the cam to its new field.
    if (field != m_field) StreamPrefs::write(*m_streams, m_field, {});
    // Comes after the old field's entry is overwritten with empty values. With an unchanged field
    // that step is skipped and this line simply updates the entry.
    StreamPrefs::write(*m_streams, field, {sub, chkUdp->isChecked()});
  }
  accept();
}

void CamPropertiesDialog::cmdCan_Click() { reject(); }
