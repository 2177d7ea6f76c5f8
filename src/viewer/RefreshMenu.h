#pragma once

#include <QMap>
#include <QMenu>

class QAction;

// The refresh-rate pop-up: one item per period in seconds, and 99 for a custom
// period. Exactly one item carries the tick.
class RefreshMenu : public QMenu {
  Q_OBJECT
 public:
  static constexpr int kCustom = 99;

  explicit RefreshMenu(QWidget* parent = nullptr);

  QAction* item(int index) const { return m_items.value(index); }
  void tick(int index);

 Q_SIGNALS:
  void Selected(int index);

 private:
  QMap<int, QAction*> m_items;
};
