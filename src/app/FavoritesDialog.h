#pragma once

#include <QList>
#include <QWidget>

#include "app/Favorites.h"

class QTreeWidget;

// Manage Favorites: works on a copy of the favorites and hands the edited
// list back only on Ok.
class FavoritesDialog : public QWidget {
  Q_OBJECT
 public:
  FavoritesDialog(const QList<Favorite>& favorites, QWidget* parent = nullptr);

  QList<Favorite> rows() const;

 Q_SIGNALS:
  void accepted(const QList<Favorite>& favorites);

 public Q_SLOTS:
  void cmdRem_Click();
  void cmdAll_Click();
  void cmdNone_Click();
  void cmdSort_Click();
  void cmdOk_Click();
  void cmdCan_Click();

 private:
  void fill(const QList<Favorite>& favorites);
  void tickAll(bool ticked);
  bool isTicked(int row) const;
  void setTicked(int row, bool ticked);
  QTreeWidget* m_lvwList;
};
