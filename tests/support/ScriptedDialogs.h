#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <functional>
#include <optional>

#include "common/Dialogs.h"

// Dialogs answered from queues set up by the test. Every call is recorded.
// An unqueued message answers Ok (or Yes for a question), an unqueued input,
// file or login dialog answers "cancelled".
class ScriptedDialogs final : public Dialogs {
 public:
  struct Call {
    QString kind;  // "message", "input", "open", "save", "folder", "choice", "login"
    QString text;  // message text or prompt; the start folder of a folder dialog
    QString title;
    QString filter;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
  };

  ScriptedDialogs() { Dialogs::setInstance(this); }
  ~ScriptedDialogs() override { Dialogs::setInstance(nullptr); }

  QQueue<Answer> answers;
  QQueue<std::optional<QString>> inputs;
  QQueue<QString> files;
  QList<Call> calls;
  QQueue<std::optional<Login>> logins;
  QList<LoginPrompt> loginPrompts;
  // Runs while a login dialog would be open, before it answers.
  std::function<void()> whileLoginOpen;

  QStringList messages() const {
    QStringList out;
    for (const Call& c : calls)
      if (c.kind == QLatin1String("message")) out << c.text;
    return out;
  }

  Answer message(QWidget*, const QString& text, const QString& title, Icon icon,
                 Buttons buttons) override {
    calls.append({QStringLiteral("message"), text, title, {}, icon, buttons});
    if (!answers.isEmpty()) return answers.dequeue();
    return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
  }
  std::optional<QString> input(QWidget*, const QString& prompt, const QString& title,
                               const QString&) override {
    calls.append({QStringLiteral("input"), prompt, title, {}, Icon::None, Buttons::OkCancel});
    return inputs.isEmpty() ? std::nullopt : inputs.dequeue();
  }
  QString openFile(QWidget*, const QString& title, const QString& filter, const QString&) override {
    calls.append({QStringLiteral("open"), {}, title, filter, Icon::None, Buttons::Ok});
    return files.isEmpty() ? QString() : files.dequeue();
  }
  QString saveFile(QWidget*, const QString& title, const QString& filter, const QString&) override {
    calls.append({QStringLiteral("save"), {}, title, filter, Icon::None, Buttons::Ok});
    return files.isEmpty() ? QString() : files.dequeue();
  }

  // Answers of folder(); unqueued, the dialog is cancelled.
  QQueue<QString> folders;
  QString folder(QWidget*, const QString& title, const QString& startDir) override {
    calls.append({QStringLiteral("folder"), startDir, title, {}, Icon::None, Buttons::OkCancel});
    return folders.isEmpty() ? QString() : folders.dequeue();
  }

  // Answers of choice(): button indexes; unqueued, no button is chosen (-1).
  QQueue<int> choices;
  // The buttons of each choice() call, in order.
  QList<QStringList> choiceButtons;
  // Runs while a choice is shown, before it is answered.
  std::function<void()> whileChoosing;
  int choice(QWidget*, const QString& text, const QString& title, Icon icon,
             const QStringList& buttons) override {
    calls.append({QStringLiteral("choice"), text, title, {}, icon, Buttons::Ok});
    choiceButtons.append(buttons);
    if (whileChoosing) whileChoosing();
    return choices.isEmpty() ? -1 : choices.dequeue();
  }

  // The filter entry each save dialog answers with; -1 (not known) when none is queued.
  QQueue<int> filterIndexes;
  // What each save dialog was asked to propose.
  QList<SaveProposal> proposals;
  SaveChoice saveFileAs(QWidget* parent, const QString& title, const QString& filter,
                        const QString& startDir, const SaveProposal& proposal) override {
    proposals.append(proposal);
    const QString path = saveFile(parent, title, filter, startDir);
    return {path, filterIndexes.isEmpty() ? -1 : filterIndexes.dequeue()};
  }
  std::optional<Login> login(QWidget*, const LoginPrompt& prompt) override {
    calls.append(
        {QStringLiteral("login"), prompt.host, prompt.realm, {}, Icon::None, Buttons::OkCancel});
    loginPrompts.append(prompt);
    if (whileLoginOpen) whileLoginOpen();
    return logins.isEmpty() ? std::nullopt : logins.dequeue();
  }
};
