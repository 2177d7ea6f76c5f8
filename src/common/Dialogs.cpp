/*
 * Puts the program's message boxes and its file, folder, text and login prompts behind one
 * replaceable object. Callers go through instance(), which gives the widget version unless
 * setInstance() has put another in its place. The file prompts turn the program's "name|patterns"
 * filters into Qt's form and share one last-used folder, kept in memory only. Some base class
 * methods have plain fallbacks, so a replacement can leave them out.
 */
#include "common/Dialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "common/LoginDialog.h"

namespace {

// None leaves the switch and ends at NoIcon. With no default case, a compiler that checks enum
// switches can point out a new Icon value.
QMessageBox::Icon boxIcon(Dialogs::Icon icon) {
  switch (icon) {
    case Dialogs::Icon::None:
      break;
    case Dialogs::Icon::Information:
      return QMessageBox::Information;
    case Dialogs::Icon::Warning:
      return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
      return QMessageBox::Critical;
    case Dialogs::Icon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

class WidgetDialogs final : public Dialogs {
 public:
  Answer message(QWidget* parent, const QString& text, const QString& title, Icon icon,
                 Buttons buttons) override {
    QMessageBox box(parent);
    box.setText(text);
    box.setWindowTitle(title);
    box.setIcon(boxIcon(icon));
    switch (buttons) {
      case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
      case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
      case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
      case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
      case QMessageBox::Ok:
        return Answer::Ok;
      case QMessageBox::Yes:
        return Answer::Yes;
      case QMessageBox::No:
        return Answer::No;
      case QMessageBox::Cancel:
        return Answer::Cancel;
      default:
        break;
    }
    // Closed with Escape or the close box.
    if (buttons == Buttons::Ok) return Answer::Ok;
    // OkCancel and YesNoCancel give Cancel; YesNo has no Cancel to give, so it counts as No.
    return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
  }

  std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                               const QString& defaultText) override {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, defaultText, &ok);
    // Cancelling gives nullopt, while OK on an empty field gives an empty string; callers can tell
    // the two apart.
    if (!ok) return std::nullopt;
    return text;
  }

  QString openFile(QWidget* parent, const QString& title, const QString& filter,
                   const QString& startDir) override {
    return remembered(
        QFileDialog::getOpenFileName(parent, title, startIn(startDir), toQtFilter(filter)));
  }

  QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                   const QString& startDir) override {
    return saveFileAs(parent, title, filter, startDir, {}).path;
  }

  SaveChoice saveFileAs(QWidget* parent, const QString& title, const QString& filter,
                        const QString& startDir, const SaveProposal& proposal) override {
    const QString qtFilter = toQtFilter(filter);
    const QStringList entries = qtFilter.split(QStringLiteral(";;"));
    // value() gives an empty string for an index out of range, which leaves the choice of the
    // first filter to Qt.
    QString chosen = entries.value(proposal.filterIndex);
    QString start = startIn(startDir);
    if (!proposal.name.isEmpty())
      start = start.isEmpty() ? proposal.name : QDir(start).filePath(proposal.name);
    const QString path = QFileDialog::getSaveFileName(parent, title, start, qtFilter, &chosen);
    // Qt has written the picked filter into chosen. Its position in entries is the index of the
    // filter pair, as withFilterExtension() expects it, or -1 when it matches none.
    return {remembered(path), int(entries.indexOf(chosen))};
  }

  QString folder(QWidget* parent, const QString& title, const QString& startDir) override {
    QString chosen = QFileDialog::getExistingDirectory(parent, title, startIn(startDir));
    // The chosen folder itself is remembered, whereas remembered() stores the folder that holds a
    // file.
    if (!chosen.isEmpty()) Dialogs::setLastFolder(chosen);
    return chosen;
  }

 private:
  static QString startIn(const QString& startDir) {
    return startDir.isEmpty() ? Dialogs::lastFolder() : startDir;
  }
  static QString remembered(const QString& path) {
    // A cancelled dialog gives an empty path and must not wipe the last folder.
    if (!path.isEmpty()) Dialogs::setLastFolder(QFileInfo(path).absolutePath());
    return path;
  }

  int choice(QWidget* parent, const QString& text, const QString& title, Icon icon,
             const QStringList& buttons) override {
    QMessageBox box(parent);
    box.setText(text);
    box.setWindowTitle(title);
    box.setIcon(boxIcon(icon));
    // The first button is the default; the last one is what Escape means.
    QList<QAbstractButton*> made;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
      // Three buttons get accept, action and reject. A single one is both first and last and
      // becomes accept, as that test comes first.
      const auto role = i == 0                    ? QMessageBox::AcceptRole
                        : i == buttons.size() - 1 ? QMessageBox::RejectRole
                                                  : QMessageBox::ActionRole;
      // The box may arrange its buttons by role, so made keeps the caller's order for the returned
      // index.
      made.append(box.addButton(buttons[i], role));
      made.last()->setObjectName(QStringLiteral("choice%1").arg(i));
    }
    box.exec();
    // With three buttons, Escape gives 2. No clicked button gives -1.
    return int(made.indexOf(box.clickedButton()));
  }

  std::optional<Login> login(QWidget* parent, const LoginPrompt& prompt) override {
    LoginDialog dialog(prompt, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.login();
  }
};

QString g_lastFolder;

// Not owned: the object must live until setInstance() is called with another one or with nullptr,
// which brings the widget version back.
Dialogs* g_override = nullptr;

}  // namespace

Dialogs& Dialogs::instance() {
  static WidgetDialogs real;
  if (g_override) return *g_override;
  return real;
}

void Dialogs::setInstance(Dialogs* dialogs) { g_override = dialogs; }

// The fallback answers as if no button had been clicked.
int Dialogs::choice(QWidget*, const QString&, const QString&, Icon, const QStringList&) {
  return -1;
}

QString Dialogs::folder(QWidget*, const QString&, const QString&) { return {}; }

Dialogs::SaveChoice Dialogs::saveFileAs(QWidget* parent, const QString& title,
                                        const QString& filter, const QString& startDir,
                                        const SaveProposal&) {
  // The filter picked is unknown here; -1 makes withFilterExtension() return the path unchanged.
  return {saveFile(parent, title, filter, startDir), -1};
}

QString Dialogs::lastFolder() { return g_lastFolder; }

void Dialogs::setLastFolder(const QString& folder) { g_lastFolder = folder; }

// Adds the extension of the chosen filter to a name without one. With "GIF|*.gif;*.giff|All|*.*",
// index 0 reads part 1 and turns "snap1" into "snap1.gif"; index 1 reads part 3, "*.*", and leaves
// it alone.
QString Dialogs::withFilterExtension(const QString& path, const QString& filter, int index) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  if (path.isEmpty() || index < 0 || 2 * index + 1 >= parts.size()) return path;
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot in first place marks a hidden file and one at the end has nothing after it, so neither
  // counts as an extension.
  if (dot > 0 && dot + 1 < name.size()) return path;  // it has one
  // "*.gif;*.giff": the first pattern's; "*.*" or "*" name no extension.
  const QString pattern = parts[2 * index + 1].section(QLatin1Char(';'), 0, 0);
  // The search for a second star rejects "*.*", and the length test rejects a bare "*.".
  if (!pattern.startsWith(QLatin1String("*.")) || pattern.indexOf(QLatin1Char('*'), 1) >= 0 ||
      pattern.size() < 3)
    return path;
  QString base = path;
  if (base.endsWith(QLatin1Char('.'))) base.chop(1);  // "snap1." -> "snap1.gif"
  return base + pattern.mid(1);
}

// Turns "GIF|*.gif;*.giff" into "GIF (*.gif *.giff)". Pairs keep their order, so an index into the
// result also fits the original filter; a last part without a partner is dropped.
QString Dialogs::toQtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString tail = QStringLiteral(" (") + patterns + QLatin1Char(')');
    // "Bitmap (*.bmp)" already names its patterns in the form Qt reads; adding
    // them again would show "Bitmap (*.bmp) (*.bmp)" in the dialog.
    out << (parts[i].endsWith(tail) ? parts[i] : parts[i] + tail);
  }
  return out.join(QStringLiteral(";;"));
}
