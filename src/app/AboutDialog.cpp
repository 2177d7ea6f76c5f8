/*
 * Builds the About dialog with two tabs, one with logo, name and site, the other with the release
 * notes. The three labels on the first tab are clickable and all lead to lbl_Click(), which emits
 * linkRequested with the address and leaves opening it to whoever is connected. The constructor
 * does all the setup; afterwards the dialog only reacts to clicks.
 */
#include "app/AboutDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/AppIcon.h"
#include "app/MainLayout.h"
#include "common/BuildInfo.h"

namespace {

// A label that reports a left click, like a link without its look.
class ClickLabel : public QLabel {
 public:
  ClickLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
      : QLabel(text, parent), m_onClick(std::move(onClick)) {
    // Plain text keeps QLabel from guessing whether the string is rich text.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The click counts on release and only inside the label, so pressing and then dragging off it
  // cancels.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onClick();
    QLabel::mouseReleaseEvent(e);
  }

 private:
  // The callbacks capture the dialog, which owns these labels through its tab widget and so
  // outlives them.
  std::function<void()> m_onClick;
};

}  // namespace

// Adjacent literals join into one string, so each line needs its own line break at the end. The
// text does not go through tr() and stays the same in every language.
QString AboutDialog::releaseNotes() {
  return QStringLiteral(
      "Ovisto v1.1\n"
      "\n"
      "- Add any cam to your favorites from the cam list's right-click menu.\n"
      "- A goto bar under the picture takes a web address or the name of a cam.\n"
      "- Language packs: put a lan.ini in the program folder to translate the menus.\n"
      "- New About and Help menus.\n"
      "- Cams can be added straight from your web browser.\n"
      "- Make the current picture your desktop picture.\n"
      "- Optional icon in the system tray.\n"
      "- View a picture at its original size.\n"
      "- Your view settings are saved between runs.\n"
      "- New Images Only checks for new pictures more efficiently.\n"
      "- The address shown is always the one of the picture you see.\n"
      "- Two fixes for the history when it is full.\n"
      "- Many small fixes.\n"
      "\n"
      "Version 1.0 was the first public release.");
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), m_tabMain(new QTabWidget(this)) {
  using mainlayout::toPixels;
  setObjectName(QStringLiteral("frmWhat"));
  setWindowTitle(QStringLiteral("About"));
  setModal(true);
  // As designed, plus the row of the Close button.
  setMinimumSize(toPixels(5280), toPixels(3465));
  m_tabMain->setObjectName(QStringLiteral("tabMain"));

  // Created without a parent; addTab() below hands the page to the tab widget, which then owns it.
  auto* about = new QWidget;
  about->setObjectName(QStringLiteral("frBack0"));
  auto* aboutLayout = new QVBoxLayout(about);
  // The text is empty because the pixmap set below takes its place.
  auto* logo = new ClickLabel(
      QString(), [this] { lbl_Click(0); }, about);
  logo->setObjectName(QStringLiteral("imgMain"));
  logo->setPixmap(appIcon().pixmap(64, 64));
  auto* name = new ClickLabel(
      QStringLiteral("Ovisto v") + buildinfo::version(), [this] { lbl_Click(1); }, about);
  name->setObjectName(QStringLiteral("lbl1"));
  QFont big = name->font();
  // Relative to the label's own font, so a 10 point font gives a 15 point name.
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  name->setFont(big);
  auto* site = new ClickLabel(
      buildinfo::website(), [this] { lbl_Click(2); }, about);
  site->setObjectName(QStringLiteral("lbl2"));
  for (QLabel* l :
       {static_cast<QLabel*>(logo), static_cast<QLabel*>(name), static_cast<QLabel*>(site)}) {
    l->setAlignment(Qt::AlignCenter);
    aboutLayout->addWidget(l);
  }

  auto* news = new QWidget;
  news->setObjectName(QStringLiteral("frBack1"));
  auto* newsLayout = new QVBoxLayout(news);
  auto* txtMain = new QPlainTextEdit(releaseNotes(), news);
  txtMain->setObjectName(QStringLiteral("txtMain"));
  txtMain->setReadOnly(true);
  txtMain->setBackgroundRole(QPalette::Button);
  // A text edit paints its background with the Base colour, so Base is set to the button colour to
  // make the notes look like part of the dialog and not like an input field.
  QPalette pal = txtMain->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  txtMain->setPalette(pal);
  newsLayout->addWidget(txtMain);

  m_tabMain->addTab(about, QStringLiteral("About"));
  m_tabMain->addTab(news, QStringLiteral("What's New"));
  m_tabMain->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabMain);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* close = buttons->button(QDialogButtonBox::Close);
  close->setObjectName(QStringLiteral("cmdClose"));
  // As the default button, Close also answers the Enter key.
  close->setDefault(true);
  // Close has the reject role in a button box, so its click arrives as rejected and not as
  // accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// The label's index is ignored: logo, name and site all request the same address.
void AboutDialog::lbl_Click(int) {
  Q_EMIT linkRequested(buildinfo::website() + QStringLiteral("/ovisto/"));
}
