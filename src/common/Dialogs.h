#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// What a save dialog offers first: a file name and an entry of the filter.
struct DialogSaveProposal {
  QString name;
  int filterIndex = -1;
};

// Every message box, input box and file dialog goes through here, so tests can
// answer them in advance (see ScriptedDialogs in the tests).
class Dialogs {
 public:
  enum class Icon { None, Information, Warning, Critical, Question };
  enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
  enum class Answer { Ok, Cancel, Yes, No };

  virtual ~Dialogs() = default;

  virtual Answer message(QWidget* parent, const QString& text, const QString& title,
                         Icon icon = Icon::Information, Buttons buttons = Buttons::Ok) = 0;

  // std::nullopt when cancelled.
  virtual std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                       const QString& defaultText = QString()) = 0;

  // filter uses the "Description|*.a;*.b|Other|*.c" form; an empty result means
  // the user cancelled.
  virtual QString openFile(QWidget* parent, const QString& title, const QString& filter,
                           const QString& startDir = QString()) = 0;
  virtual QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                           const QString& startDir = QString()) = 0;

  // Picks an existing folder; an empty result means the user cancelled (or,
  // where no dialog can be shown, that none was picked).
  virtual QString folder(QWidget* parent, const QString& title,
                         const QString& startDir = QString());

  // The process-wide instance; the real dialogs unless a test installs others.
  static Dialogs& instance();
  // Takes no ownership; nullptr restores the real dialogs.
  static void setInstance(Dialogs* dialogs);

  // "Images (*.bmp,*.jpg)|*.bmp;*.jpg|All|*.*" -> "Images (*.bmp,*.jpg) (*.bmp *.jpg);;All (*.*)";
  // a description that already ends in its patterns ("GIF (*.gif)|*.gif") keeps them once.
  static QString toQtFilter(const QString& filter);

  // A message with buttons of these captions, left to right, named "choice0",
  // "choice1", ... The answer is the index of the button chosen; Escape and
  // closing the box (also when the program ends) choose the last one. -1 when
  // no box can be shown (benchmarks).
  virtual int choice(QWidget* parent, const QString& text, const QString& title, Icon icon,
                     const QStringList& buttons);

  // A save dialog that also tells which entry of the filter (0-based) the
  // user chose; -1 when that is not known.
  struct SaveChoice {
    QString path;
    int filterIndex = -1;
  };
  using SaveProposal = DialogSaveProposal;
  virtual SaveChoice saveFileAs(QWidget* parent, const QString& title, const QString& filter,
                                const QString& startDir = QString(),
                                const SaveProposal& proposal = {});

  // Where a file dialog given no startDir opens: the folder of the file last
  // chosen in one. The main window keeps it between runs.
  static QString lastFolder();
  static void setLastFolder(const QString& folder);

  // path with the first extension of filter entry index added when its
  // file name has none: "snap1" with "GIF (*.gif)|*.gif" gives "snap1.gif".
  static QString withFilterExtension(const QString& path, const QString& filter, int index);

  // A server asks for a login.
  struct LoginPrompt {
    QString host;  // host, with ":port" when not the default
    QString realm;
    QString user;             // filled in when known
    bool plainText = false;   // Basic over plain HTTP: the password goes out unencrypted
    bool retry = false;       // the last password was refused
    bool canRemember = true;  // a secret store is there to keep the password
  };
  struct Login {
    QString user;
    QString password;
    bool remember = true;
  };
  // std::nullopt when cancelled.
  virtual std::optional<Login> login(QWidget* parent, const LoginPrompt& prompt) = 0;
};
