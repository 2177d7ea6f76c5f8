#include "app/GotoBar.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "camlist/CamList.h"
#include "viewer/WebCam.h"

namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

GotoBar::GotoBar(GotoTargets targets, QWidget* parent)
    : QComboBox(parent), m_targets(std::move(targets)) {
  setObjectName(QStringLiteral("cmbUrl"));
  setEditable(true);
  // Completion comes from the cam list, and entries are added by hand, at the top.
  setCompleter(nullptr);
  setInsertPolicy(QComboBox::NoInsert);
  setDuplicatesEnabled(true);
  setMaxCount(INT_MAX);
  setEditText(hint());
  connect(this, &QComboBox::activated, this, &GotoBar::cmbUrl_Click);
}

GotoBar::GotoBar(CamList* cList, WebCam* Cam, QWidget* parent)
    : GotoBar(GotoTargets{[cList](const QString& s) { return cList->Search(s); },
                          [cList](const QString& s) { return cList->ReturnUrlViaName(s); },
                          [Cam](const QString& urlField) {
                            Cam->setUrl(urlField);
                            Cam->Refresh();
                          }},
              parent) {
  connect(Cam, &WebCam::ImageChange, this, &GotoBar::Cam_ImageChange);
}

// Keys reach the combo box, which hands them straight to its line edit
// (no event filter sees them there), so they are handled here.
void GotoBar::keyPressEvent(QKeyEvent* event) {
  if (isEnter(event->key())) {
    // Enter acts when the key is released; the combo box must not act on it too.
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void GotoBar::keyReleaseEvent(QKeyEvent* event) {
  QComboBox::keyReleaseEvent(event);
  if (!event->isAutoRepeat() || !isEnter(event->key())) cmbUrl_KeyUp(event->key());
}

void GotoBar::focusInEvent(QFocusEvent* event) {
  // The cam list builds its name index on the first search after a change;
  // doing that now keeps the first typed key quick.
  if (m_targets.Search) m_targets.Search(QStringLiteral(" "));
  QComboBox::focusInEvent(event);
  // Typing replaces the hint rather than adding to it. A click places the
  // cursor after the focus arrives, so then the selection waits for it.
  if (currentText() != hint()) return;
  if (event->reason() == Qt::MouseFocusReason)
    QTimer::singleShot(0, this, [this] {
      if (currentText() == hint()) lineEdit()->selectAll();
    });
  else
    lineEdit()->selectAll();
}

QString GotoBar::hint() { return QStringLiteral("URL or WebCam Name"); }

std::optional<GotoBar::Completion> GotoBar::complete(const QString& typed, const QString& found) {
  const qsizetype n = typed.size();
  const QString rest = found.mid(n);
  if (rest.isEmpty()) return std::nullopt;
  return Completion{typed + rest, int(n), int(rest.size())};
}

void GotoBar::go(const QString& urlField) {
  if (m_targets.Show) m_targets.Show(urlField);
}

void GotoBar::cmbUrl_KeyUp(int KeyCode) {
  const QString text = currentText();
  if (isEnter(KeyCode)) {
    if (text.isEmpty()) return;
    const bool address = text.left(7).compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0;
    const QString u =
        address || !m_targets.ReturnUrlViaName ? QString() : m_targets.ReturnUrlViaName(text);
    go(u.isEmpty() ? text : u);
    insertItem(0, text);
    setEditText(text);
    return;
  }
  if (KeyCode == Qt::Key_Delete || KeyCode == Qt::Key_Backspace || !m_targets.Search) return;
  const std::optional<Completion> c = complete(text, m_targets.Search(text));
  if (!c) return;
  setEditText(c->text);
  lineEdit()->setSelection(c->selectionStart, c->selectionLength);
}

void GotoBar::cmbUrl_Click() {
  const QString text = currentText();
  if (text.isEmpty()) return;
  const QString u = m_targets.ReturnUrlViaName ? m_targets.ReturnUrlViaName(text) : QString();
  go(u.isEmpty() ? text : u);
}

void GotoBar::cList_Click(const QString&, const QString& Url) {
  setEditText(Url);
  go(Url);
}

void GotoBar::Cam_ImageChange(const QString&, const QString& Url) { setEditText(Url); }
