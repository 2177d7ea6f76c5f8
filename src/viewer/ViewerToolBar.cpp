/*
 * Builds the viewer's row of tool buttons and turns their clicks and menu choices into two signals
 * carrying 1-based numbers. addButton wires a button and files it under its index; positions it
 * never fills stay nullptr and count as separators. runCommand works the real button or menu
 * action, so a command from elsewhere comes out through the same signals as the mouse. Enabled and
 * pressed states live in the buttons themselves, with no copy kept here.
 */
#include "viewer/ViewerToolBar.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <QToolTip>

#include "common/LazyIcon.h"

// Stands outside any namespace, as Q_INIT_RESOURCE requires. The call registers the icons even
// when the resource is linked in from a static library.
static void initViewerResources() { Q_INIT_RESOURCE(viewer); }

ViewerToolBar::ViewerToolBar(QWidget* parent) : QToolBar(parent) {
  initViewerResources();
  setMovable(false);
  setFloatable(false);
  setIconSize(QSize(16, 16));
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Must come before the first addButton, which writes into the list by position.
  m_buttons.fill(nullptr, Count);

  const QStringList imageMovie{QStringLiteral("Image"), QStringLiteral("Movie")};
  addButton(Open, QStringLiteral("Open"), QStringLiteral("document-open"), QStringLiteral("open"),
            imageMovie);
  addButton(Save, QStringLiteral("Save"), QStringLiteral("document-save"), QStringLiteral("save"),
            imageMovie);
  addSeparator();
  addButton(Back, QStringLiteral("Back"), QStringLiteral("go-previous"), QStringLiteral("back"));
  addButton(Forward, QStringLiteral("Forward"), QStringLiteral("go-next"),
            QStringLiteral("forward"));
  addButton(Stop, QStringLiteral("Stop"), QStringLiteral("process-stop"), QStringLiteral("stop"));
  addButton(Refresh, QStringLiteral("Refresh"), QStringLiteral("view-refresh"),
            QStringLiteral("refresh"));
  addSeparator();
  QToolButton* timer = addButton(Timer, QStringLiteral("Timer"), QStringLiteral("chronometer"),
                                 QStringLiteral("timer"));
  // A click flips a checkable button before clicked goes out, so a receiver of ButtonClick already
  // reads the new state from timerPressed.
  timer->setCheckable(true);
  timer->setPopupMode(QToolButton::MenuButtonPopup);
  addButton(Delete, QStringLiteral("Delete"), QStringLiteral("edit-delete"),
            QStringLiteral("delete"), {QStringLiteral("Current"), QStringLiteral("All")});
  addSeparator();
  addButton(PlayMovie, QStringLiteral("Play Movie"), QStringLiteral("media-playback-start"),
            QStringLiteral("play"),
            {QStringLiteral("Fast"), QStringLiteral("Normal"), QStringLiteral("Slow")});
  addButton(StopMovie, QStringLiteral("Stop Movie"), QStringLiteral("media-playback-stop"),
            QStringLiteral("stopmovie"));
  addSeparator();
  addButton(ToggleView, QStringLiteral("Toogle View"), QStringLiteral("view-grid"),
            QStringLiteral("toggle"));
}

QToolButton* ViewerToolBar::addButton(int index, const QString& tip, const QString& themeIcon,
                                      const QString& ownIcon, const QStringList& menuItems) {
  auto* b = new QToolButton(this);
  // The object name is the tooltip without its spaces, so "Play Movie" gives tbPlayMovie;
  // rewording a tooltip here renames the button too.
  b->setObjectName(QStringLiteral("tb") + QString(tip).remove(QLatin1Char(' ')));
  b->setToolTip(tip);
  // Tab can reach the button, but a mouse click leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::TabFocus);
  b->installEventFilter(this);
  b->setIcon(lazyicon::themed(themeIcon, QStringLiteral(":/viewer/icons/%1.xpm").arg(ownIcon)));
  b->setAutoRaise(true);
  if (!menuItems.isEmpty()) {
    auto* menu = new QMenu(b);
    for (int i = 0; i < menuItems.size(); ++i) {
      // Both numbers are captured by value because the connection outlives the loop. The second
      // entry of the Delete menu, "All", thus reports item 2.
      connect(menu->addAction(menuItems.at(i)), &QAction::triggered, this,
              [this, index, i] { Q_EMIT ButtonMenuClick(index, i + 1); });
    }
    b->setMenu(menu);
    b->setPopupMode(QToolButton::MenuButtonPopup);
  }
  connect(b, &QToolButton::clicked, this, [this, index] { Q_EMIT ButtonClick(index); });
  addWidget(b);
  m_buttons[index - 1] = b;
  return b;
}

void ViewerToolBar::runCommand(int index, int item) {
  QToolButton* b = button(index);
  if (!b || !b->isEnabled()) return;
  if (item <= 0) {
    // click() also toggles a checkable button, so the Timer changes its pressed state as it would
    // under the mouse.
    b->click();
    return;
  }
  const QList<QAction*> items = b->menu() ? b->menu()->actions() : QList<QAction*>();
  // A number past the end of the menu is ignored, and so is any item of a button without a menu,
  // whose list is empty.
  if (item <= items.size()) items.at(item - 1)->trigger();
}

bool ViewerToolBar::eventFilter(QObject* watched, QEvent* event) {
  // A focused button opens its drop-down with Alt+Down or the Menu key.
  auto* b = qobject_cast<QToolButton*>(watched);
  if (b && b->menu() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool altDown = key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier;
    if (altDown || key->key() == Qt::Key_Menu) {
      b->showMenu();
      // Consumes the key, so the button does not handle it as well.
      return true;
    }
  }
  return QToolBar::eventFilter(watched, event);
}

QToolButton* ViewerToolBar::button(int index) const {
  return index >= 1 && index <= Count ? m_buttons.at(index - 1) : nullptr;
}

void ViewerToolBar::setButtonEnabled(int index, bool enabled) {
  if (QToolButton* b = button(index)) b->setEnabled(enabled);
}

bool ViewerToolBar::isButtonEnabled(int index) const {
  QToolButton* b = button(index);
  return b && b->isEnabled();
}

void ViewerToolBar::setAllEnabled(bool enabled, const QList<int>& except) {
  // The listed buttons get the opposite state; they are not left as they were.
  // setAllEnabled(false, {Stop}) disables the others and enables Stop. Separator positions have no
  // button and are passed over.
  for (int i = 1; i <= Count; ++i) setButtonEnabled(i, except.contains(i) ? !enabled : enabled);
}

// The constructor adds the Timer button unconditionally, so the timer methods use its pointer
// without a check.
bool ViewerToolBar::timerPressed() const { return button(Timer)->isChecked(); }

void ViewerToolBar::setTimerPressed(bool pressed) { button(Timer)->setChecked(pressed); }

void ViewerToolBar::setTimerToolTip(const QString& text) {
  QToolButton* timer = button(Timer);
  // A tooltip on screen keeps the text it opened with; the countdown shown
  // there has to follow the ticks.
  const bool shown = QToolTip::isVisible() && QToolTip::text() == timer->toolTip();
  // Has to follow the test above, which compares the visible tooltip with the old text to tell it
  // from one that belongs to another widget.
  timer->setToolTip(text);
  if (shown && text != QToolTip::text()) QToolTip::showText(QCursor::pos(), text, timer);
}

QString ViewerToolBar::timerToolTip() const { return button(Timer)->toolTip(); }

// The button does not take ownership, so the menu's creator must keep it alive.
void ViewerToolBar::setTimerMenu(QMenu* menu) { button(Timer)->setMenu(menu); }
