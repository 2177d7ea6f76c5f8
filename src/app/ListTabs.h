#pragma once

#include <QObject>
#include <QRect>

class AddCamPanel;
class QPushButton;
class QWidget;

// The left column's two tabs: "Add" shows the add-cam panel in the cam
// list's place, "List" the cam list. Hiding the column hides both.
class ListTabs : public QObject {
  Q_OBJECT
 public:
  ListTabs(QWidget* list, AddCamPanel* panel, QWidget* parent);

  enum Tab { Add = 0, List = 1 };
  void choose(int tab);
  void setShown(bool shown);
  // In pixels, inside the parent.
  void place(const QRect& list, const QRect& addTab, const QRect& listTab);

 private:
  QWidget* m_list;
  AddCamPanel* m_panel;
  QPushButton* m_opt[2];
};
