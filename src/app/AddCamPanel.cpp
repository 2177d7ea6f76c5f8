/*
 * Builds the add-cam form from fixed positions in twips and turns its fields into one entry for
 * the cam list. Edits to the address, user and extra header boxes run updateSubmission, which
 * decides whether the online directory may be offered the cam. cmdAdd_Click then checks the
 * fields, splits off any login, stores the password, optionally sends the submission, calls the
 * add callback and emits Added, in that order. The directory's reply comes back later through
 * HTTP1 and is passed on as submissionAnswered.
 */
#include "app/AddCamPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/FittedLabel.h"
#include "camlist/CamList.h"
#include "common/Dialogs.h"
#include "common/PasswordStore.h"
#include "common/StreamField.h"
#include "common/Twips.h"
#include "common/UserInfo.h"
#include "directory/PageFetcher.h"
#include "net/DirectoryProtocol.h"

namespace {

int px(int twipsValue) { return twips::toPixels(twipsValue); }

// Positions are twips relative to the panel. The widget is returned with its own type, so
// creating, placing and storing a field fit in one statement.
template <typename W>
W* place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(px(left), px(top), px(width), px(height));
  return widget;
}

}  // namespace

// The widgets and the fetcher are children of the panel, so Qt deletes them with it. The change
// signals are connected only after the fields have their first texts, so filling them here does
// not run updateSubmission.
AddCamPanel::AddCamPanel(AddCamFn addCam, QWidget* parent)
    : QWidget(parent), m_addCam(std::move(addCam)), HTTP1(new PageFetcher(this)) {
  setObjectName(QStringLiteral("picAdd"));
  setFixedSize(px(2415), px(4935));
  HTTP1->setObjectName(QStringLiteral("HTTP1"));
  connect(HTTP1, &PageFetcher::Finished, this, [this](const QString& reply) {
    Q_EMIT submissionAnswered(directory::submissionStatus(reply));
  });

  label(0, QStringLiteral("Category:"), 120, 120, 675);
  cmbCat = place(new QComboBox(this), "cmbCat", 120, 360, 2175, 315);
  cmbCat->addItems(directory::categories());
  // A combo box selects its first entry when filled; clearing that makes the user choose, as
  // cmdAdd_Click refuses an empty category.
  cmbCat->setCurrentIndex(-1);
  label(2, QStringLiteral("Name:"), 120, 840, 465);
  txtName = place(new QLineEdit(QStringLiteral("New"), this), "txtName", 120, 1080, 2175, 285);
  label(1, QStringLiteral("Url: (*.bmp,*.gif,*.jpg)"), 120, 1560, 1455);
  txtUrl = place(new QLineEdit(QStringLiteral("http://"), this), "txtUrl", 120, 1800, 2175, 285);
  // The login rows push the extra header down; its box gives up the room.
  label(4, QStringLiteral("User:"), 120, 2160, 780, 825);
  txtUser = place(new QLineEdit(this), "txtUser", 960, 2130, 1335, 285);
  label(5, QStringLiteral("Password:"), 120, 2520, 780, 825);
  txtPassword = place(new QLineEdit(this), "txtPassword", 960, 2490, 1335, 285);
  txtPassword->setEchoMode(QLineEdit::Password);
  label(3, QStringLiteral("Extra Header: (ie. Cookie)"), 120, 2880, 1815);
  txtHead = place(new QPlainTextEdit(this), "txtHead", 120, 3120, 2175, 615);
  txtHead->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtHead->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Without this, Tab would type a tab character into the header and keyboard users could not
  // leave the box.
  txtHead->setTabChangesFocus(true);
  chkAdd = place(new QCheckBox(QStringLiteral("Add to Internet Database"), this), "chkAdd", 120,
                 3840, 2175, 375);
  cmdAdd = place(new QPushButton(QStringLiteral("Add It"), this), "cmdAdd", 960, 4200, 1335, 375);

  // Tab goes from the login straight to the button and only then to the two optional fields,
  // unlike the order in which the widgets were created.
  setTabOrder(cmbCat, txtName);
  setTabOrder(txtName, txtUrl);
  setTabOrder(txtUrl, txtUser);
  setTabOrder(txtUser, txtPassword);
  setTabOrder(txtPassword, cmdAdd);
  setTabOrder(cmdAdd, txtHead);
  setTabOrder(txtHead, chkAdd);

  connect(txtHead, &QPlainTextEdit::textChanged, this, &AddCamPanel::txtHead_Change);
  connect(txtUser, &QLineEdit::textChanged, this, &AddCamPanel::updateSubmission);
  connect(txtUrl, &QLineEdit::textChanged, this, &AddCamPanel::updateSubmission);
  connect(cmdAdd, &QPushButton::clicked, this, &AddCamPanel::cmdAdd_Click);
  hide();
}

// The callback holds the bare cList pointer, so the list must still exist whenever "Add It" is
// pressed.
AddCamPanel::AddCamPanel(CamList* cList, QWidget* parent)
    : AddCamPanel(
          [cList](const QString& t, const QString& u, const QString& p) { cList->AddCam(t, u, p); },
          parent) {}

// room is the space up to the next widget. "User:" has width 780 and room 825, so it gets 825 and
// ends at 120 + 825 = 945, just short of its box at 960. The default of 2175 is the full width of
// the fields.
QLabel* AddCamPanel::label(int index, const QString& caption, int left, int top, int width,
                           int room) {
  auto* l = new FittedLabel(caption, this);
  l->setObjectName(QStringLiteral("lbl_%1").arg(index));
  // The design widths suit a smaller font than desktops use today; the label
  // may take the room beside it, and enough height for one line.
  const int inner = qMax(width, room);
  l->setGeometry(px(left), px(top), px(inner), qMax(px(195), l->fontMetrics().height()));
  return l;
}

void AddCamPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Here rather than when built: the panel starts hidden, every size tried
  // loads a font, and a language file may change the caption meanwhile.
  // Same as the captions: shrink the check box's font until its caption fits.
  for (QFont f = chkAdd->font();
       chkAdd->sizeHint().width() > chkAdd->width() && f.pointSizeF() > 6.5;) {
    // Half a point goes per round until the caption fits or 6.5 points is reached. A font sized in
    // pixels reports -1 points, so the loop never starts for it.
    f.setPointSizeF(f.pointSizeF() - 0.5);
    chkAdd->setFont(f);
  }
}

// The category is chosen by position, so index 3 depends on the order of directory::categories().
// Emptying the login and header boxes fires their change signals, which enables the submission box
// again without touching its tick.
void AddCamPanel::Reset() {
  cmbCat->setCurrentIndex(3);
  txtName->setText(QStringLiteral("New"));
  txtUrl->setText(QStringLiteral("http://"));
  txtUser->clear();
  txtPassword->clear();
  txtHead->clear();
}

// The Enter key of the number pad carries KeypadModifier, so that one is masked out. Enter with
// Ctrl, Shift or Alt takes the default path.
void AddCamPanel::keyPressEvent(QKeyEvent* event) {
  // The fields leave Enter unused and pass it up to the panel; the extra
  // header box keeps it for its line breaks.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    if (cmdAdd->isEnabled()) cmdAdd->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AddCamPanel::txtHead_Change() { updateSubmission(); }

void AddCamPanel::updateSubmission() {
  chkAdd->setEnabled(txtHead->toPlainText().isEmpty() && txtUser->text().isEmpty() &&
                     !userinfo::split(txtUrl->text()).hasUser);
}

// Each refusal returns before anything is stored, sent or added, so the user can correct the
// fields and press again.
void AddCamPanel::cmdAdd_Click() {
  const QString category = cmbCat->currentText();
  const QString name = txtName->text();
  // A login typed into the address wins over the boxes.
  const userinfo::Parts typed = userinfo::split(txtUrl->text());
  // The address is rebuilt with the user name alone. The password is held apart and goes to the
  // password store, not into the list entry or the submission.
  const QString url = userinfo::withUser(typed.bare, typed.hasUser ? typed.user : txtUser->text());
  // User and password are decided separately: a typed address with a user but no password still
  // takes the password from its box.
  const QString password = typed.hasPassword ? typed.password : txtPassword->text();
  struct Check {
    bool failed;
    const char* text;
    const char* title;
  };
  // The checks run in this order and stop at the first failure, so one message shows at a time.
  for (const Check& c :
       {Check{category.isEmpty(), "Please choose or create a catagory.", "Catagory"},
        Check{name.isEmpty(), "Please choose a Name.", "Name"},
        Check{txtUrl->text().isEmpty(), "Please choose a URL.", "URL"}}) {
    if (c.failed) {
      Dialogs::instance().message(this, QString::fromLatin1(c.text), QString::fromLatin1(c.title),
                                  Dialogs::Icon::Information);
      return;
    }
  }
  if (streamfield::isStream(url) && !txtHead->toPlainText().trimmed().isEmpty()) {
    Dialogs::instance().message(this, streamfield::extraHeaderRefused(),
                                streamfield::extraHeaderTitle(), Dialogs::Icon::Information);
    return;
  }
  // The key comes from the rebuilt address, so it includes a user taken from the box. An empty
  // password leaves the store as it is.
  if (const std::optional<userinfo::Key> key = userinfo::keyOf(url); key && !password.isEmpty())
    Passwords::instance().keep(*key, password, true);
  // The cam is added below without waiting for the directory's answer, so a failed submission does
  // not lose it.
  if (chkAdd->isEnabled() && chkAdd->isChecked())
    HTTP1->Retrieve(directory::submissionQuery(name, url, category));
  // Extra header lines are kept with CR LF, as the list files hold them.
  QString extra = txtHead->toPlainText();
  extra.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  // Character 1 separates the address from the header lines: address, then \x01, then "Cookie:
  // a=1". With no header the separator is left out too.
  const QString urlField = extra.isEmpty() ? url : url + QChar(1) + extra;
  // Calling an empty std::function throws, hence the test. Added follows the call, so its
  // receivers find the cam already handed over.
  if (m_addCam) m_addCam(name, urlField, category);
  Q_EMIT Added();
}
