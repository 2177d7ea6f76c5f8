/*
 * Lets the user query an online cam directory and pass chosen entries on to the program. A menu
 * choice sets the sort mode and starts a fetch through HTTP1; its progress appears in the window
 * title, and the finished reply is parsed and replaces the rows. The tree itself is the only store
 * of results: each row carries category and name as text, its URL under kUrlRole and the user's
 * choice as a tick. Preview hands one URL to a callback, while adding writes the ticked rows to a
 * temporary list file, has it loaded and closes the window.
 */
#include "directory/InternetListWindow.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "camlist/ListFile.h"
#include "common/Dialogs.h"
#include "common/ProgramDir.h"
#include "common/Twips.h"
#include "directory/PageFetcher.h"

namespace {

int px(int twipsValue) { return twips::toPixels(twipsValue); }

constexpr int kUrlRole = Qt::UserRole;

// The width comes in twips: 1215 is 81 pixels, and the common height of 375 is 25.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, int widthTwips,
                    bool enabled) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  // As designed, or wider where the caption needs it in this font.
  b->setFixedSize(std::max(px(widthTwips), b->sizeHint().width()),
                  std::max(px(375), b->sizeHint().height()));
  b->setEnabled(enabled);
  return b;
}

}  // namespace

InternetListWindow::InternetListWindow(InternetListTargets targets, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_targets(std::move(targets)), HTTP1(new PageFetcher(this)) {
  setObjectName(QStringLiteral("frmInt"));
  // Closing ends the window; the next "Internet List" command makes a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Internet List"));
  HTTP1->setObjectName(QStringLiteral("HTTP1"));
  connect(HTTP1, &PageFetcher::Status, this, &InternetListWindow::HTTP1_Status);
  connect(HTTP1, &PageFetcher::Finished, this, &InternetListWindow::HTTP1_Finished);
  buildMenu();
  buildControls();
  // The designed content is 425 by 228 pixels; the menu bar takes its height from the same window
  // area, so that is added on top.
  resize(px(6375), px(3420) + menuBar()->sizeHint().height());
}

void InternetListWindow::buildMenu() {
  QMenu* mnuOpt = menuBar()->addMenu(QStringLiteral("Options"));
  mnuOpt->setObjectName(QStringLiteral("mnuOpt"));
  auto add = [](QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  connect(add(mnuOpt, "mnuOptSearch", QStringLiteral("Search")), &QAction::triggered, this,
          &InternetListWindow::mnuOptSearch_Click);
  connect(add(mnuOpt, "mnuOptNew", QStringLiteral("Newest")), &QAction::triggered, this,
          &InternetListWindow::mnuOptNew_Click);
  mnuOpt->addSeparator();
  QMenu* mnuOptDown = mnuOpt->addMenu(QStringLiteral("Categories"));
  mnuOptDown->setObjectName(QStringLiteral("mnuOptDown"));
  const QStringList names = directory::categories();
  for (int i = 0; i < names.size(); ++i) {
    QAction* item = mnuOptDown->addAction(names[i]);
    // Categories count from 1 in the object names and in mnuOptDownIt_Click(), though the list of
    // names counts from 0.
    item->setObjectName(QStringLiteral("mnuOptDownIt_%1").arg(i + 1));
    // The index is captured by value because the loop is long over when a click arrives.
    connect(item, &QAction::triggered, this, [this, i] { mnuOptDownIt_Click(i + 1); });
  }
  mnuOpt->addSeparator();
  connect(add(mnuOpt, "mnuOptClose", QStringLiteral("Close")), &QAction::triggered, this,
          &InternetListWindow::mnuOptClose_Click);
}

void InternetListWindow::buildControls() {
  auto* client = new QWidget(this);
  lvwList = new QTreeWidget(client);
  lvwList->setObjectName(QStringLiteral("lvwList"));
  lvwList->setHeaderLabels({QStringLiteral("Catagory"), QStringLiteral("Name")});
  lvwList->setRootIsDecorated(false);
  lvwList->setUniformRowHeights(true);
  lvwList->setSelectionMode(QAbstractItemView::SingleSelection);
  lvwList->setMinimumSize(px(2000) + px(500), px(1000));
  lvwList->resize(px(6135), px(2895));
  lvwList->setColumnWidth(0, px(2000));
  // The columns take 133 and 243 of the list's 409 pixels, leaving 33 free at the right.
  lvwList->setColumnWidth(1, px(6135) - px(2000) - px(500));

  // Only Preview starts enabled; the other three wait until HTTP1_Finished() gets a reply that is
  // not marked as holding no cams.
  cmdAll = button(client, "cmdAll", QStringLiteral("Select All"), 1215, false);
  cmdNone = button(client, "cmdNone", QStringLiteral("De-Select All"), 1215, false);
  cmdPre = button(client, "cmdPre", QStringLiteral("Preview"), 1335, true);
  cmdAdd = button(client, "cmdAdd", QStringLiteral("Add Selected"), 1335, false);
  connect(cmdAll, &QPushButton::clicked, this, &InternetListWindow::cmdAll_Click);
  connect(cmdNone, &QPushButton::clicked, this, &InternetListWindow::cmdNone_Click);
  connect(cmdPre, &QPushButton::clicked, this, &InternetListWindow::cmdPre_Click);
  // A double click or Enter previews the row; Space ticks it (the view's own).
  connect(lvwList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // cmdPre_Click() reads the selection, and making a row current in single selection mode also
    // selects it.
    lvwList->setCurrentItem(item);
    cmdPre_Click();
  });
  // Key presses must reach eventFilter() before the list handles them, since Enter is turned into
  // a preview there.
  lvwList->installEventFilter(this);
  connect(cmdAdd, &QPushButton::clicked, this, &InternetListWindow::cmdAdd_Click);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  buttons->addWidget(cmdAll);
  buttons->addWidget(cmdNone);
  buttons->addStretch();
  buttons->addWidget(cmdPre);
  buttons->addWidget(cmdAdd);
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(px(120), 0, px(120), px(45));
  column->setSpacing(px(105));
  // The stretch factor gives the list any extra height, while the button row keeps its own.
  column->addWidget(lvwList, 1);
  column->addLayout(buttons);
  setCentralWidget(client);
}

void InternetListWindow::setSorted(bool sorted) {
  // The sort column is set before sorting is switched on, because enabling sorts at once by
  // whatever column the header marks, which may be one the user clicked. With sorting off, new
  // rows stay in the order they are added.
  if (sorted) lvwList->sortByColumn(0, Qt::AscendingOrder);
  lvwList->setSortingEnabled(sorted);
}

void InternetListWindow::mnuOptDownIt_Click(int Index) {
  // value() gives an empty string for an index outside the list, and that starts no fetch.
  const QString caption = directory::categories().value(Index - 1);
  if (caption.isEmpty()) return;
  setSorted(true);
  HTTP1->Retrieve(directory::categoryQuery(caption));
}

void InternetListWindow::mnuOptNew_Click() {
  // The newest entries stay in the order of the parsed reply, which sorting by category would
  // destroy.
  setSorted(false);
  HTTP1->Retrieve(directory::newestQuery());
}

void InternetListWindow::mnuOptSearch_Click() {
  setSorted(true);
  const std::optional<QString> terms = Dialogs::instance().input(
      this, QStringLiteral("Enter search terms below."), QStringLiteral("Search"));
  // No answer and an empty answer both leave the current rows in place and start no fetch.
  if (terms && !terms->isEmpty()) HTTP1->Retrieve(directory::searchQuery(*terms));
}

void InternetListWindow::mnuOptClose_Click() { close(); }

void InternetListWindow::HTTP1_Status(const QString& Text) { setWindowTitle(Text); }

void InternetListWindow::HTTP1_Finished(const QString& Data) {
  // Old rows go even when the new reply holds none, so the list agrees with the title.
  lvwList->clear();
  const directory::Reply reply = directory::parseReply(Data);
  if (reply.noCams) {
    setWindowTitle(QStringLiteral("Finished [No Cams Found]"));
    return;
  }
  QList<QTreeWidgetItem*> items;
  items.reserve(reply.records.size());
  for (const directory::Record& r : reply.records) {
    auto* item = new QTreeWidgetItem({r.category, r.name});
    item->setData(0, kUrlRole, r.url);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A tick box is drawn only once a row has a check state, so the explicit Unchecked is needed
    // beside the flag.
    item->setCheckState(0, Qt::Unchecked);
    items << item;
  }
  lvwList->addTopLevelItems(items);
  setWindowTitle(QStringLiteral("Finished [Found %1 Cams]").arg(lvwList->topLevelItemCount()));
  // Nothing here disables the buttons again, so their handlers must cope with a list left empty by
  // a later query.
  for (QPushButton* b : {cmdAll, cmdNone, cmdPre, cmdAdd}) b->setEnabled(true);
}

void InternetListWindow::tickAll(bool ticked) {
  for (int i = 0; i < lvwList->topLevelItemCount(); ++i)
    lvwList->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void InternetListWindow::cmdAll_Click() { tickAll(true); }

void InternetListWindow::cmdNone_Click() { tickAll(false); }

bool InternetListWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvwList && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The row the keyboard is on, even when Space took its highlight away.
      if (QTreeWidgetItem* item = lvwList->currentItem()) {
        // The preview takes the selected row, so the selection is moved to the current row first.
        lvwList->clearSelection();
        item->setSelected(true);
      }
      cmdPre_Click();
      // Reporting the key as handled keeps it from the list's own Enter handling.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void InternetListWindow::cmdPre_Click() {
  const QList<QTreeWidgetItem*> selected = lvwList->selectedItems();
  // The Preview button works before any rows exist, and the callback may be unset; either way the
  // click does nothing.
  if (selected.isEmpty() || !m_targets.Preview) return;
  m_targets.Preview(selected.first()->data(0, kUrlRole).toString());
}

// Rows are read back from the tree in the order shown, so a list sorted on screen is also added in
// that order.
QList<directory::Record> InternetListWindow::collect(bool tickedOnly) const {
  QList<directory::Record> out;
  for (int i = 0; i < lvwList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = lvwList->topLevelItem(i);
    if (tickedOnly && item->checkState(0) != Qt::Checked) continue;
    out.append({item->text(0), item->text(1), item->data(0, kUrlRole).toString()});
  }
  return out;
}

QList<directory::Record> InternetListWindow::rows() const { return collect(false); }

QList<directory::Record> InternetListWindow::tickedRows() const { return collect(true); }

void InternetListWindow::cmdAdd_Click() {
  std::vector<listfile::Record> ticked;
  for (const directory::Record& r : tickedRows()) ticked.push_back({r.category, r.name, r.url});
  const QByteArray list = listfile::encode(ticked, true);
  // An empty encoding is taken to mean that nothing was ticked; the window stays open so the user
  // can choose.
  if (list.isEmpty()) {
    Dialogs::instance().message(this, QStringLiteral("No Cams Selected."), QStringLiteral("Ovisto"),
                                Dialogs::Icon::Information);
    return;
  }
  const QString path = programdir::file(QStringLiteral("icl.zip"));
  // When writing fails, the window and its ticks stay, so the button can be pressed again.
  if (const atomicsave::Result saved = listfile::write(path, list); !saved) {
    Dialogs::instance().message(this, atomicsave::failureText(path, saved),
                                QStringLiteral("Ovisto"), Dialogs::Icon::Critical);
    return;
  }
  // The file is deleted as soon as the callback returns, so LoadFile must have read it by then and
  // cannot put the reading off.
  if (m_targets.LoadFile) m_targets.LoadFile(path);
  QFile::remove(path);
  // With WA_DeleteOnClose this also schedules the window's deletion, so a pointer to it kept
  // elsewhere must not be used after control returns to the event loop.
  close();
}
