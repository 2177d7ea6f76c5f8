/*
 * Swaps the cam list and the add-cam panel in one shared rectangle: choose() shows one and hides
 * the other. setShown(false) hides both along with the tab buttons, and setShown(true) comes back
 * to the list whatever was open before.
 */
#include "app/ListTabs.h"

#include <QButtonGroup>
#include <QPushButton>

#include "app/AddCamPanel.h"

ListTabs::ListTabs(QWidget* list, AddCamPanel* panel, QWidget* parent)
    : QObject(parent), m_list(list), m_panel(panel) {
  auto* tabs = new QButtonGroup(this);
  const char* captions[] = {"Add", "List"};
  for (int i = 0; i < 2; ++i) {
    m_opt[i] = new QPushButton(QString::fromLatin1(captions[i]), parent);
    m_opt[i]->setObjectName(QStringLiteral("opt%1").arg(i));
    m_opt[i]->setCheckable(true);
    tabs->addButton(m_opt[i], i);
    connect(m_opt[i], &QPushButton::clicked, this, [this, i] { choose(i); });
  }
  m_opt[List]->setChecked(true);
  connect(m_panel, &AddCamPanel::Added, this, [this] { choose(List); });
}

void ListTabs::choose(int tab) {
  // A click has already checked its button; this line serves calls from code. The button group is
  // exclusive, so checking one tab unchecks the other.
  m_opt[tab == Add ? Add : List]->setChecked(true);
  if (tab != Add) {
    m_panel->hide();
    m_list->show();
  } else {
    m_panel->Reset();
    m_panel->show();
    m_list->hide();
  }
}

void ListTabs::setShown(bool shown) {
  for (QPushButton* b : m_opt) b->setVisible(shown);
  if (shown) return choose(List);
  m_panel->hide();
  m_list->hide();
}

void ListTabs::place(const QRect& list, const QRect& addTab, const QRect& listTab) {
  m_list->setGeometry(list);
  m_panel->setFixedSize(list.size());
  m_panel->move(0, 0);
  m_opt[Add]->setGeometry(addTab);
  m_opt[List]->setGeometry(listTab);
}
