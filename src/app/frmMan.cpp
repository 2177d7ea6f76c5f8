/*
 * Edits a copy of the favorites as a list with tick boxes and hands it back in one piece. fill
 * loads the list and rows reads it out again, the name from the item's text and the URL from its
 * data; the buttons in between change only the list. The caller hears nothing until Ok emits
 * accepted with the rows that are left, and Cancel or closing the window drops the changes.
 */
#include "app/frmMan.h"

#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "app/MainLayout.h"

using mainlayout::toPixels;

namespace {
constexpr int kUrlRole = Qt::UserRole;
}

frmMan::frmMan(const QList<Favorite>& favorites, QWidget* parent)
    : QWidget(parent, Qt::Window), lvwList_(new QListWidget(this)) {
  setObjectName(QStringLiteral("frmMan"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Manage Favorites"));
  setFixedSize(toPixels(4290), toPixels(4170));

  struct Button {
    const char* name;
    const char* caption;
    int top;
    void (frmMan::*slot)();
  };
  const Button buttons[] = {
      {"cmdRem", "Remove", 120, &frmMan::cmdRem_Click},
      {"cmdAll", "Select All", 480, &frmMan::cmdAll_Click},
      {"cmdNone", "De-Select All", 840, &frmMan::cmdNone_Click},
      {"cmdSort", "Sort", 1560, &frmMan::cmdSort_Click},
      {"cmdOk", "Ok", 3360, &frmMan::cmdOk_Click},
      {"cmdCan", "Cancel", 3720, &frmMan::cmdCan_Click},
  };
  for (const Button& b : buttons) {
    auto* button = new QPushButton(QString::fromLatin1(b.caption), this);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setGeometry(toPixels(QRect(120, b.top, 1095, 375)));
    connect(button, &QPushButton::clicked, this, b.slot);
  }
  lvwList_->setObjectName(QStringLiteral("lvwList"));
  lvwList_->setGeometry(toPixels(QRect(1320, 0, 2895, 4095)));
  fill(favorites);
}

void frmMan::fill(const QList<Favorite>& favorites) {
  lvwList_->clear();
  for (const Favorite& f : favorites) {
    auto* item = new QListWidgetItem(f.name, lvwList_);
    // ItemIsEditable is left out, so a row can be ticked and selected but not renamed.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(kUrlRole, f.url);
  }
}

QList<Favorite> frmMan::rows() const {
  QList<Favorite> out;
  for (int i = 0; i < lvwList_->count(); ++i) {
    const QListWidgetItem* item = lvwList_->item(i);
    out.append({item->text(), item->data(kUrlRole).toString()});
  }
  return out;
}

void frmMan::cmdRem_Click() {
  // From the last row up, so that removing one does not shift those still to be looked at.
  // takeItem hands the item over to the caller, hence the delete.
  for (int i = lvwList_->count() - 1; i >= 0; --i)
    if (lvwList_->item(i)->checkState() == Qt::Checked) delete lvwList_->takeItem(i);
}

void frmMan::tickAll(bool ticked) {
  for (int i = 0; i < lvwList_->count(); ++i)
    lvwList_->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void frmMan::cmdAll_Click() { tickAll(true); }
void frmMan::cmdNone_Click() { tickAll(false); }

void frmMan::cmdSort_Click() {
  QList<Favorite> list = rows();
  // Keep each row's tick with it through the sort.
  QList<std::pair<Favorite, bool>> tagged;
  for (int i = 0; i < list.size(); ++i)
    tagged.append({list[i], lvwList_->item(i)->checkState() == Qt::Checked});
  // Case is ignored and equal names keep their order: beach, Alps, Beach becomes Alps, beach,
  // Beach.
  std::stable_sort(tagged.begin(), tagged.end(), [](const auto& a, const auto& b) {
    return a.first.name.compare(b.first.name, Qt::CaseInsensitive) < 0;
  });
  list.clear();
  for (const auto& t : tagged) list.append(t.first);
  // fill makes new, unticked items in the order of the list, so the ticks can be put back by index
  // afterwards.
  fill(list);
  for (int i = 0; i < tagged.size(); ++i)
    lvwList_->item(i)->setCheckState(tagged[i].second ? Qt::Checked : Qt::Unchecked);
}

void frmMan::cmdOk_Click() {
  Q_EMIT accepted(rows());
  close();
}

void frmMan::cmdCan_Click() { close(); }
