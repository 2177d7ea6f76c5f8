/*
 * Builds the modal dialog for one cam's category, name, address and extra header text. The caller
 * fills it with setCam(); Update passes the fields to the list and closes, while Cancel closes
 * without touching the list. The dialog keeps no note of which cam it was filled from, so that is
 * left to the list. Extra text has LF line ends in the box and CR LF outside it, converted on the
 * way in and out.
 */
#include "camlist/frmEdit.h"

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

frmEdit::frmEdit(CamList& list, QWidget* parent) : QDialog(parent), m_list(list) {
  setObjectName(QStringLiteral("frmEdit"));
  setModal(true);

  cmbCat = new QComboBox(this);
  cmbCat->setObjectName(QStringLiteral("cmbCat"));
  cmbCat->setEditable(true);
  // Without this, Enter in the box would add the typed text to the drop-down entries.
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
  txtExtra = new QPlainTextEdit(this);
  txtExtra->setObjectName(QStringLiteral("txtExtra"));
  txtExtra->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the Update button instead of putting a tab character into the header text.
  txtExtra->setTabChangesFocus(true);
  txtExtra->setLineWrapMode(QPlainTextEdit::NoWrap);
  cmdGo = new QPushButton(tr("Update"), this);
  cmdGo->setObjectName(QStringLiteral("cmdGo"));
  // Enter in a single-line field triggers Update; in the extra box it starts a new line.
  cmdGo->setDefault(true);
  cmdCan = new QPushButton(tr("Cancel"), this);
  cmdCan->setObjectName(QStringLiteral("cmdCan"));

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 6, 6);
  const QString labels[] = {tr("Catagory: "), tr("Name: "), tr("Url: "), tr("Extra: ")};
  QWidget* const boxes[] = {cmbCat, txtName, txtUrl, txtExtra};
  // Labels and boxes pair up by index, which is also the grid row; the buttons take row 4 below
  // them. The last label sits at the top because its box is several lines tall.
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(labels[i], this);
    label->setObjectName(QStringLiteral("lbl%1").arg(i));
    label->setBuddy(boxes[i]);
    grid->addWidget(label, i, 0, Qt::AlignRight | (i == 3 ? Qt::AlignTop : Qt::AlignVCenter));
    grid->addWidget(boxes[i], i, 1);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdGo);
  buttons->addWidget(cmdCan);
  grid->addLayout(buttons, 4, 0, 1, 2);
  grid->setColumnMinimumWidth(1, 193);
  // Added height goes to the extra box alone.
  grid->setRowStretch(3, 1);
  resize(271, 215);

  setTabOrder(cmbCat, txtName);
  setTabOrder(txtName, txtUrl);
  setTabOrder(txtUrl, txtExtra);
  setTabOrder(txtExtra, cmdGo);
  setTabOrder(cmdGo, cmdCan);

  connect(cmdGo, &QPushButton::clicked, this, &frmEdit::cmdGo_Click);
  connect(cmdCan, &QPushButton::clicked, this, &frmEdit::cmdCan_Click);
}

void frmEdit::setCam(const QString& caption, const QString& category, const QString& name,
                     const QString& url, const QString& extra) {
  setWindowTitle(caption);
  cmbCat->setCurrentText(category);
  txtName->setText(name);
  txtUrl->setText(url);
  QString shown = extra;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  txtExtra->setPlainText(shown);
}

QString frmEdit::extraText() const {
  QString text = txtExtra->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return text;
}

void frmEdit::cmdGo_Click() {
  // The list is updated before accept(), so code that waits for the dialog to finish finds the
  // change made.
  m_list.UpdateSelected(txtName->text(), camlist::makeUrlField(txtUrl->text(), extraText()),
                        cmbCat->currentText());
  accept();
}

void frmEdit::cmdCan_Click() { reject(); }
