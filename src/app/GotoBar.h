#pragma once

#include <QComboBox>
#include <QString>
#include <functional>
#include <optional>

class CamList;
class WebCam;

// The cam list and viewer the goto bar works with.
struct GotoTargets {
  // First cam whose name begins with the text (any case): its name, or "".
  std::function<QString(const QString&)> Search;
  // The same cam's URL field, or "".
  std::function<QString(const QString&)> ReturnUrlViaName;
  // Sets the viewer's Url and starts a fetch.
  std::function<void(const QString& urlField)> Show;
};

// The goto bar: takes a cam name (completed as it is typed) or an address, and
// keeps what was entered in its drop-down list, newest first.
class GotoBar : public QComboBox {
  Q_OBJECT
 public:
  explicit GotoBar(GotoTargets targets, QWidget* parent = nullptr);
  // Names come from the main window's cam list, pictures from its viewer,
  // whose ImageChange the bar follows.
  GotoBar(CamList* cList, WebCam* Cam, QWidget* parent = nullptr);

  struct Completion {
    QString text;
    int selectionStart = 0;
    int selectionLength = 0;
  };
  // The typed text followed by the rest of the found name, the rest selected;
  // nothing when the name adds nothing.
  static std::optional<Completion> complete(const QString& typed, const QString& found);
  // The text the bar starts with.
  static QString hint();

 public Q_SLOTS:
  void cmbUrl_KeyUp(int KeyCode);
  void cmbUrl_Click();
  // The cam list's Click: show the cam's stored URL field and fetch it.
  void cList_Click(const QString& Name, const QString& Url);
  // The viewer's ImageChange: show the address of the picture now shown.
  void Cam_ImageChange(const QString& Name, const QString& Url);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void go(const QString& urlField);

  GotoTargets m_targets;
};
