#pragma once

#include <QMap>
#include <QMenu>
#include <optional>

class QAction;

// The refresh-rate pop-up: one item per period in seconds, and 99 for a custom
// period. Exactly one item carries the tick.
class RefreshMenu : public QMenu {
  Q_OBJECT
 public:
  static constexpr int kCustom = 99;

  explicit RefreshMenu(QWidget* parent = nullptr);

  QAction* item(int index) const { return m_items.value(index); }
  // The index of the ticked item; 0 when none is.
  int ticked() const;
  void tick(int index);
  // The custom item's caption: "N sec(s)" for a custom period, else "Custom".
  void showCustom(std::optional<int> seconds);
  // Ticks the item with that period, or the custom one captioned with it.
  void tickPeriod(int seconds);

  // Asks for a custom period, saying what is wrong with an answer that is not
  // one; nothing when cancelled, empty or wrong.
  static std::optional<int> askCustom(QWidget* parent);

 Q_SIGNALS:
  void Selected(int index);

 private:
  QMap<int, QAction*> m_items;
};
