#pragma once

#include <QList>
#include <QToolBar>

class QMenu;
class QToolButton;

// The viewer's toolbar: fifteen positions (separators included), told apart by
// their 1-based index. Clicks come out as ButtonClick(index), choices in a
// drop-down menu as ButtonMenuClick(index, item) with a 1-based item.
class ViewerToolBar : public QToolBar {
  Q_OBJECT
 public:
  enum Index {
    Open = 1,
    Save = 2,
    Back = 4,
    Forward = 5,
    Stop = 6,
    Refresh = 7,
    Timer = 9,
    Delete = 10,
    PlayMovie = 12,
    StopMovie = 13,
    ToggleView = 15,
    Count = 15,
  };

  explicit ViewerToolBar(QWidget* parent = nullptr);

  // nullptr for a separator or an index outside 1..15.
  QToolButton* button(int index) const;
  bool isSeparator(int index) const { return button(index) == nullptr; }

  // Clicks the button, or with item > 0 chooses that item of its menu, as
  // the mouse would: nothing happens while the button is disabled.
  void runCommand(int index, int item = 0);

  void setButtonEnabled(int index, bool enabled);
  bool isButtonEnabled(int index) const;
  // Every button, or every one but those listed, enabled or disabled.
  void setAllEnabled(bool enabled, const QList<int>& except = {});

  bool timerPressed() const;
  void setTimerPressed(bool pressed);
  void setTimerToolTip(const QString& text);
  QString timerToolTip() const;
  // The refresh-rate menu that the Timer button's arrow opens.
  void setTimerMenu(QMenu* menu);

 Q_SIGNALS:
  void ButtonClick(int index);
  void ButtonMenuClick(int index, int item);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolButton* addButton(int index, const QString& tip, const QString& themeIcon,
                         const QString& ownIcon, const QStringList& menuItems = {});

  QList<QToolButton*> m_buttons;  // position - 1 → button, nullptr for separators
};
