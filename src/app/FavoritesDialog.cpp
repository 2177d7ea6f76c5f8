/*
 * Shows the favorites as rows with a check box and lets the user remove, tick and sort them before
 * handing them back. The tree widget is the only store while the window is open: fill() writes the
 * rows, rows() reads them back, and the ticks live in the rows' check states. The edited list
 * leaves through accepted(), emitted on Ok alone, so closing the window any other way drops the
 * changes.
 */
#include "app/FavoritesDialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "app/MainLayout.h"

using mainlayout::toPixels;

namespace {
// The URL travels unseen in the row's own item, so removing a row takes its URL along and rows()
// can pair it with the name again.
constexpr int kUrlRole = Qt::UserRole;
}

FavoritesDialog::FavoritesDialog(const QList<Favorite>& favorites, QWidget* parent)
    : QWidget(parent, Qt::Window), m_lvwList(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("frmMan"));
  // The window deletes itself once closed, so it must be created with new, and a plain pointer to
  // it must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Manage Favorites"));

  struct Button {
    const char* name;
    const char* caption;
    int top;
    void (FavoritesDialog::*slot)();
  };
  const Button buttons[] = {
      {"cmdRem", "Remove", 120, &FavoritesDialog::cmdRem_Click},
      {"cmdAll", "Select All", 480, &FavoritesDialog::cmdAll_Click},
      {"cmdNone", "De-Select All", 840, &FavoritesDialog::cmdNone_Click},
      {"cmdSort", "Sort", 1560, &FavoritesDialog::cmdSort_Click},
      {"cmdOk", "Ok", 3360, &FavoritesDialog::cmdOk_Click},
      {"cmdCan", "Cancel", 3720, &FavoritesDialog::cmdCan_Click},
  };
  QList<QPushButton*> made;
  // Starts at the designed width and grows to the widest size hint. The buttons are placed only in
  // a second pass, because the last caption may be the one that sets the width for all.
  int buttonWidth = toPixels(1095);
  for (const Button& b : buttons) {
    auto* button = new QPushButton(QString::fromLatin1(b.caption), this);
    button->setObjectName(QString::fromLatin1(b.name));
    connect(button, &QPushButton::clicked, this, b.slot);
    buttonWidth = qMax(buttonWidth, button->sizeHint().width());
    made.append(button);
  }
  // Wider buttons than designed when the desktop's font needs them, so no caption is cut.
  for (int i = 0; i < made.size(); ++i)
    made[i]->setGeometry(toPixels(120), toPixels(buttons[i].top), buttonWidth, toPixels(375));
  // The list and the fixed window size follow from the final button width, so wider buttons push
  // the list to the right instead of covering it.
  const int listLeft = toPixels(120) + buttonWidth + toPixels(105);
  m_lvwList->setObjectName(QStringLiteral("lvwList"));
  m_lvwList->setGeometry(listLeft, 0, toPixels(2895), toPixels(4095));
  setFixedSize(listLeft + toPixels(2895 + 75), toPixels(4170));
  m_lvwList->setRootIsDecorated(false);
  m_lvwList->setColumnCount(1);
  m_lvwList->setHeaderLabels({QStringLiteral("Name")});
  m_lvwList->setColumnWidth(0, toPixels(2895 - 400));
  fill(favorites);
}

void FavoritesDialog::fill(const QList<Favorite>& favorites) {
  m_lvwList->clear();
  for (const Favorite& f : favorites) {
    auto* item = new QTreeWidgetItem(m_lvwList, {f.name});
    // Setting the flags outright leaves out editing, so names cannot be changed here.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, kUrlRole, f.url);
  }
}

QList<Favorite> FavoritesDialog::rows() const {
  QList<Favorite> out;
  for (int i = 0; i < m_lvwList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = m_lvwList->topLevelItem(i);
    out.append({item->text(0), item->data(0, kUrlRole).toString()});
  }
  return out;
}

bool FavoritesDialog::isTicked(int row) const {
  return m_lvwList->topLevelItem(row)->checkState(0) == Qt::Checked;
}

void FavoritesDialog::setTicked(int row, bool ticked) {
  m_lvwList->topLevelItem(row)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void FavoritesDialog::cmdRem_Click() {
  // Goes from the last row up, since taking a row out shifts the ones after it. takeTopLevelItem()
  // hands the item over to the caller, hence the delete.
  for (int i = m_lvwList->topLevelItemCount() - 1; i >= 0; --i)
    if (isTicked(i)) delete m_lvwList->takeTopLevelItem(i);
}

void FavoritesDialog::tickAll(bool ticked) {
  for (int i = 0; i < m_lvwList->topLevelItemCount(); ++i) setTicked(i, ticked);
}

void FavoritesDialog::cmdAll_Click() { tickAll(true); }
void FavoritesDialog::cmdNone_Click() { tickAll(false); }

void FavoritesDialog::cmdSort_Click() {
  QList<Favorite> list = rows();
  // Keep each row's tick with it through the sort.
  QList<std::pair<Favorite, bool>> tagged;
  for (int i = 0; i < list.size(); ++i) tagged.append({list[i], isTicked(i)});
  // Names that differ only in case count as equal and keep their order: beta, Alpha, alpha becomes
  // Alpha, alpha, beta.
  std::stable_sort(tagged.begin(), tagged.end(), [](const auto& a, const auto& b) {
    return a.first.name.compare(b.first.name, Qt::CaseInsensitive) < 0;
  });
  list.clear();
  for (const auto& t : tagged) list.append(t.first);
  // fill() throws away the old items and makes unticked ones, so the ticks are put back
  // afterwards, by position in the sorted list.
  fill(list);
  for (int i = 0; i < tagged.size(); ++i) setTicked(i, tagged[i].second);
}

void FavoritesDialog::cmdOk_Click() {
  Q_EMIT accepted(rows());
  close();
}

void FavoritesDialog::cmdCan_Click() { close(); }
