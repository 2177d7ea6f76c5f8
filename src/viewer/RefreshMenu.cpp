/*
 * Builds a pop-up of checkable refresh periods and moves the tick between them. A choice comes out
 * as Selected with the item's key; Qt flips only the clicked item's own mark, so the receiver has
 * to call tick or tickPeriod to leave a single tick. askCustom needs no menu object: it runs the
 * dialogs and hands back a number for the caller to apply.
 */
#include "viewer/RefreshMenu.h"

#include <QAction>

#include "common/Dialogs.h"
#include "feed/RefreshCountdown.h"

RefreshMenu::RefreshMenu(QWidget* parent) : QMenu(parent) {
  const QList<std::pair<int, QString>> items{
      {1, QStringLiteral("1 sec")},    {5, QStringLiteral("5 secs")},
      {10, QStringLiteral("10 secs")}, {15, QStringLiteral("15 secs")},
      {30, QStringLiteral("30 secs")}, {45, QStringLiteral("45 secs")},
      {60, QStringLiteral("60 secs")}, {kCustom, QStringLiteral("Custom")}};
  for (const auto& [index, caption] : items) {
    QAction* a = addAction(caption);
    a->setCheckable(true);
    m_items.insert(index, a);
    connect(a, &QAction::triggered, this, [this, index = index] { Q_EMIT Selected(index); });
  }
  // The same 30 seconds that a RefreshCountdown starts with.
  tick(30);
}

void RefreshMenu::showCustom(std::optional<int> seconds) {
  item(kCustom)->setText(seconds ? QString::number(*seconds) + QStringLiteral(" sec(s)")
                                 : QStringLiteral("Custom"));
}

void RefreshMenu::tickPeriod(int seconds) {
  // 99 is the custom item's key, so a period of 99 seconds must not pass for a preset: it becomes
  // custom with the caption "99 sec(s)". 45 finds its own item; 20 finds none and turns custom
  // too.
  const bool preset = seconds != kCustom && item(seconds);
  tick(preset ? seconds : kCustom);
  showCustom(preset ? std::nullopt : std::optional<int>(seconds));
}

std::optional<int> RefreshMenu::askCustom(QWidget* parent) {
  const std::optional<QString> answer =
      Dialogs::instance().input(parent, QStringLiteral("Enter a Refresh rate in seconds."),
                                QStringLiteral("Custom Refresh"), QStringLiteral("60"));
  int seconds = 0;
  // A cancelled dialog is read as an empty answer, so both end without a message.
  switch (RefreshCountdown::parseCustom(answer.value_or(QString()), &seconds)) {
    case RefreshCountdown::Custom::Empty:
      break;
    case RefreshCountdown::Custom::NotANumber:
      Dialogs::instance().message(parent, QStringLiteral("Must be a number!"),
                                  QStringLiteral("Error"), Dialogs::Icon::Information);
      break;
    case RefreshCountdown::Custom::TooLarge:
      Dialogs::instance().message(
          parent, QStringLiteral("Number is too large, please choose a small number."),
          QStringLiteral("Error"), Dialogs::Icon::Critical);
      break;
    case RefreshCountdown::Custom::Ok:
      return seconds;
  }
  return std::nullopt;
}

int RefreshMenu::ticked() const {
  for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
    if (it.value()->isChecked()) return it.key();
  return 0;
}

// An index that has no item clears every tick, and ticked() then gives 0.
void RefreshMenu::tick(int index) {
  for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
    it.value()->setChecked(it.key() == index);
}
