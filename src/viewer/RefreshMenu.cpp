#include "viewer/RefreshMenu.h"

#include <QAction>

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
  tick(30);
}

void RefreshMenu::tick(int index) {
  for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
    it.value()->setChecked(it.key() == index);
}
