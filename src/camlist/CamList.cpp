/*
 * Shows the cam store as a tree of categories and cams, reads and writes it as a list file, and
 * turns clicks, keys and menu picks into signals or edits. Edits go to the store, the model
 * follows it, and the open categories and the selection are noted before a model reset and put
 * back after it. Mouse and key events pass the event filter before the tree sees them, so the
 * press handler can rely on the button noted there. New cams pass through one function that moves
 * passwords out of the address and reports duplicates.
 */
#include "camlist/CamList.h"

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <optional>

#include "camlist/CamPropertiesDialog.h"
#include "camlist/CamTreeModel.h"
#include "camlist/DefaultCams.h"
#include "camlist/ListFile.h"
#include "common/Dialogs.h"
#include "common/PasswordStore.h"
#include "common/ProgramDir.h"

namespace {

QString listPath() { return programdir::file(QStringLiteral("list.dat")); }

QString title() { return QStringLiteral("Ovisto"); }

}  // namespace

CamList::CamList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("cList"));
  m_model = new CamTreeModel(m_store, this);

  tvwCat = new QTreeView(this);
  tvwCat->setObjectName(QStringLiteral("tvwCat"));
  tvwCat->setHeaderHidden(true);
  tvwCat->setUniformRowHeights(true);
  tvwCat->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvwCat->setSelectionMode(QAbstractItemView::SingleSelection);
  tvwCat->setIconSize(QSize(16, 16));
  tvwCat->setModel(m_model);
  tvwCat->setDragEnabled(true);
  tvwCat->setDragDropMode(QAbstractItemView::DragOnly);
  // Both need the filter: keys arrive at the tree itself, mouse events at its viewport.
  tvwCat->installEventFilter(this);
  tvwCat->viewport()->installEventFilter(this);
  connect(tvwCat, &QTreeView::pressed, this, &CamList::tvwCat_NodeClick);
  // The two slots work as a pair: the view is noted while the old indexes still hold, and put back
  // once the new ones exist.
  connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &CamList::rememberView);
  connect(m_model, &QAbstractItemModel::modelReset, this, &CamList::restoreView);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tvwCat);

  mnu = new QMenu(this);
  mnu->setObjectName(QStringLiteral("mnu"));
  const auto item = [this](const char* name, const QString& text, void (CamList::*slot)()) {
    QAction* a = mnu->addAction(text);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, slot);
  };
  const auto line = [this](const char* name) {
    mnu->addSeparator()->setObjectName(QLatin1String(name));
  };
  item("mnuFav", tr("Add to Favorites"), &CamList::mnuFav_Click);
  line("mnuLine43");
  item("mnuSel", tr("Select"), &CamList::mnuSel_Click);
  item("mnuCopy", tr("Copy Url"), &CamList::mnuCopy_Click);
  line("mnuLine45");
  item("mnuEdit", tr("Edit"), &CamList::mnuEdit_Click);
  item("mnuRem", tr("Remove"), &CamList::mnuRem_Click);
  line("mnuLineWall");
  item("mnuWall", tr("Show as Wall"), &CamList::mnuWall_Click);
  // Only a category is shown as a wall.
  connect(mnu, &QMenu::aboutToShow, this, [this] {
    const CamNode* n = selectedNode();
    const bool category = n && !n->isCam();
    for (const char* name : {"mnuLineWall", "mnuWall"})
      if (QAction* a = mnu->findChild<QAction*>(QLatin1String(name))) a->setVisible(category);
  });
}

CamList::~CamList() {
  // The view goes before the model, and the model before the store it
  // listens to; children would only go after the members.
  tvwCat->viewport()->removeEventFilter(this);
  // An event sent while the tree is being deleted would otherwise reach eventFilter(), which calls
  // into tvwCat.
  tvwCat->removeEventFilter(this);
  delete tvwCat;
  tvwCat = nullptr;
  delete m_model;
  m_model = nullptr;
}

// Gives the key of the first match, which for a cam is its URL field, or a null string when
// nothing matches.
QString CamList::ReturnUrlViaName(const QString& s) const {
  const CamNode* n = m_store.firstMatch(s);
  return n ? n->key : QString();
}

QString CamList::Search(const QString& s) const {
  const CamNode* n = m_store.firstMatch(s);
  return n ? n->text : QString();
}

// Asks before a category goes but takes a cam out at once, so a caller that wants a question for a
// cam has to ask it first, as treeKey() does.
void CamList::Remove() {
  const CamNode* n = selectedNode();
  if (!n) return;
  if (!n->isCam()) {
    const auto answer =
        Dialogs::instance().message(this, tr("Remove Category and all its contents?"), tr("Remove"),
                                    Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
    if (answer != Dialogs::Answer::Yes) return;
  }
  m_store.remove(n);
}

// An empty name reads the program's own list and replaces the store's contents; any other name is
// taken as a zipped list, whose cams are added to those already there. A file that is not zipped
// is refused before the store is touched.
void CamList::LoadFile(const QString& FileName) {
  const bool zipped = !FileName.isEmpty();
  listfile::ReadResult read;
  if (zipped) {
    read.bytes = listfile::readFile(FileName);
  } else {
    read = listfile::read(listPath());
    m_readProblem = read.problem;
  }
  listfile::Parsed parsed = listfile::parse(read.bytes, zipped);
  // The raw bytes are not needed once parsed; dropping them here keeps them from taking memory
  // while the store fills.
  read.bytes.clear();
  if (parsed.kind == listfile::Parsed::Kind::NotZipped) {
    Dialogs::instance().message(this, tr("Not a valid Zipped Cam List."), title(),
                                Dialogs::Icon::Critical);
    return;
  }
  // The tree is rebuilt once at the end; the duplicates are told in one
  // message once the event loop runs, so a start-up shows the window first.
  QStringList duplicates;
  // Points at a local, so it must be null again before this function returns; addCamOrReport()
  // collects names here for as long as it is set.
  m_pendingDuplicates = &duplicates;
  {
    CamStore::Batch batch(m_store);
    if (!zipped) m_store.clear();
    m_store.reserve(parsed.records.size());
    // The defaults are for a list that was read without a problem and holds nothing. After a
    // failed read they must not pass for the user's own cams.
    if (parsed.kind == listfile::Parsed::Kind::Empty && read.problem.isEmpty()) {
      AddDefaultCams();
    } else {
      for (listfile::Record& r : parsed.records) AddCam(r.name, r.urlField, r.category);
    }
    parsed.records.clear();
  }
  m_pendingDuplicates = nullptr;
  // The names are captured by value because the local list is gone when the timer fires; with this
  // as context, the call is dropped if the widget is destroyed first.
  if (!duplicates.isEmpty())
    QTimer::singleShot(0, this, [this, duplicates] { reportDropped(duplicates); });
}

atomicsave::Result CamList::SaveFile() {
  return listfile::write(listPath(), listfile::encode(m_store));
}

QString CamList::listFilePath() { return listPath(); }

// Appends to whatever the box already holds; it does not clear it.
void CamList::FillParent(QComboBox* cmb) const {
  if (!cmb) return;
  for (const CamNode* c : m_store.categories()) cmb->addItem(c->text);
}

void CamList::AddCam(const QString& t, const QString& u, const QString& p) {
  addCamOrReport(t, u, p);
}

bool CamList::addCamOrReport(const QString& t, const QString& u, const QString& p) {
  // The list and its file keep "user@host"; a password goes to the keyring.
  if (m_store.addCam(t, Passwords::instance().takeFrom(u, true), p)) return true;
  // During a load the name is only noted, since a message for each duplicate would halt the
  // loading every time.
  if (m_pendingDuplicates)
    m_pendingDuplicates->append(t);
  else
    reportDuplicate();
  return false;
}

void CamList::reportDuplicate() {
  Dialogs::instance().message(this, tr("Cam is already in your list."), title(),
                              Dialogs::Icon::Information);
}

void CamList::reportDropped(const QStringList& names) {
  constexpr int kNamed = 3;
  // Five names A to E give "A, B, C, …", while the count in the message stays 5.
  QString shown = names.mid(0, kNamed).join(QStringLiteral(", "));
  if (names.size() > kNamed) shown += QStringLiteral(", \u2026");
  // In the plural text the names are filled in last, so a cam name that contains "%2" is not taken
  // for a placeholder.
  const QString text =
      names.size() == 1
          ? tr("One cam was in the list twice; the second entry was dropped: %1.").arg(shown)
          : tr("%1 cams were in the list twice; the second entries were dropped: %2.")
                .arg(names.size())
                .arg(shown);
  Dialogs::instance().message(this, text, title(), Dialogs::Icon::Information);
}

void CamList::AddDefaultCams() {
  for (const listfile::Record& r : defaultCams()) AddCam(r.name, r.urlField, r.category);
}

// The old entry goes first so that it cannot stand in the way of its own replacement, for instance
// when only the name changes. If the new entry is refused, the old cam is put back where it was
// and the result is false. With nothing selected this is a plain add.
bool CamList::UpdateSelected(const QString& t, const QString& u, const QString& p) {
  const CamNode* n = selectedNode();
  std::optional<CamStore::Place> was;
  // Noted before Remove(), while n is still in the store.
  if (n && n->isCam()) was = m_store.placeOf(n);
  Remove();
  if (addCamOrReport(t, u, p)) {
    // The store's key has no password in it, so a search for u as typed could miss the cam.
    selectIfShown(m_store.find(userinfo::redact(u)));
    return true;
  }
  if (was && m_store.restore(*was)) selectIfShown(m_store.find(was->key));
  return false;
}

// Null when nothing is selected, so callers must check. Single selection mode makes the first
// index the only one.
const CamNode* CamList::selectedNode() const {
  const QModelIndexList rows = tvwCat->selectionModel()->selectedIndexes();
  return rows.isEmpty() ? nullptr : m_model->node(rows.first());
}

void CamList::select(const CamNode* node) {
  const QModelIndex index = m_model->indexOf(node);
  // A node the model has no index for clears the selection instead of leaving the old one.
  if (!index.isValid()) {
    tvwCat->selectionModel()->clearSelection();
    return;
  }
  tvwCat->setCurrentIndex(index);
  tvwCat->scrollTo(index);
}

void CamList::selectIfShown(const CamNode* node) {
  // Selecting a cam scrolls to it, which would open its category.
  if (node && node->isCam() && !tvwCat->isExpanded(m_model->indexOf(node->parent))) node = nullptr;
  // A cam in a closed category therefore ends with nothing selected, while a category is selected
  // either way.
  select(node);
}

void CamList::tvwCat_NodeClick(const QModelIndex& index) {
  const CamNode* n = m_model->node(index);
  if (!n) return;
  tvwCat->setCurrentIndex(index);
  // The viewport filter saw this press first, so m_lastButton is current. A right press only
  // selects the node, ready for the menu that opens on release.
  if (n->isCam() && m_lastButton == 1) Q_EMIT Click(n->text, n->key);
}

void CamList::mnuFav_Click() {
  if (const CamNode* n = selectedNode()) Q_EMIT AddFavorite(n->text, n->key);
}

void CamList::mnuSel_Click() {
  if (const CamNode* n = selectedNode()) Q_EMIT Click(n->text, n->key);
}

void CamList::mnuCopy_Click() {
  const CamNode* n = selectedNode();
  if (!n) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(n->key);
}

void CamList::mnuEdit_Click() {
  const CamNode* n = selectedNode();
  if (!n || !n->isCam()) return;
  CamPropertiesDialog dialog(*this, this);
  dialog.setStreamSettings(m_streams);
  FillParent(dialog.cmbCat);
  // The key holds the address and the extra header text joined; the dialog takes them separately.
  const CamEntry cam = CamEntry::fromUrlField(n->key);
  dialog.setCam(n->text + QStringLiteral(" Properties"), n->parent->text, n->text, cam.Url,
                cam.Extra);
  dialog.exec();
}

void CamList::mnuRem_Click() { Remove(); }

void CamList::mnuWall_Click() {
  const CamNode* n = selectedNode();
  if (!n || n->isCam()) return;
  camdrag::Cams cams;
  // Copies names and keys, so the receiver of the signal holds no pointers into the store. An
  // empty category sends an empty list.
  for (const CamNode* cam : n->children) cams.append({cam->text, cam->key});
  Q_EMIT ShowAsWall(cams);
}

// Returning true ends the event here; false lets the tree handle it as usual.
bool CamList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvwCat->viewport()) {
    if (filterViewport(event)) return true;
  } else if (watched == tvwCat) {
    if (filterTree(event)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool CamList::filterViewport(QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const auto button = static_cast<QMouseEvent*>(event)->button();
    // Left is 1, right 2 and any other button 4. The press is not consumed, as the tree still has
    // to emit pressed for tvwCat_NodeClick().
    m_lastButton = button == Qt::LeftButton ? 1 : button == Qt::RightButton ? 2 : 4;
  } else if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) mnu->popup(mouse->globalPosition().toPoint());
  } else if (event->type() == QEvent::ContextMenu) {
    // The release shows our menu; no container above may show its own.
    event->accept();
    return true;
  }
  return false;
}

bool CamList::filterTree(QEvent* event) {
  if (event->type() == QEvent::KeyPress) return treeKey(static_cast<QKeyEvent*>(event));
  // Only a request made by keyboard is answered here; the mouse has its menu from the button
  // release in filterViewport().
  if (event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    popupAtCurrent();
    return true;
  }
  return false;
}

// True means the key was used. Other keys, and Enter on a category, go on to the tree for its own
// navigation.
bool CamList::treeKey(const QKeyEvent* event) {
  const int key = event->key();
  const CamNode* n = selectedNode();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && n && n->isCam()) {
    Q_EMIT Click(n->text, n->key);
    return true;
  }
  if (key == Qt::Key_Delete && n) {
    // A key is easily hit by mistake: a cam is asked about too.
    if (n->isCam() && !confirmRemoveCam(n->text)) return true;
    // For a category the question comes from Remove() itself, so nobody is asked twice.
    Remove();
    return true;
  }
  if (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    popupAtCurrent();
    return true;
  }
  return false;
}

void CamList::popupAtCurrent() {
  const QRect r = tvwCat->visualRect(tvwCat->currentIndex());
  // Without a current row, or with one inside a closed category, the rectangle is invalid and the
  // menu opens at the viewport's top left corner.
  const QPoint at = r.isValid() ? r.bottomLeft() : QPoint(0, 0);
  mnu->popup(tvwCat->viewport()->mapToGlobal(at));
}

bool CamList::confirmRemoveCam(const QString& name) {
  return Dialogs::instance().message(this, tr("Remove \"%1\" from your list?").arg(name),
                                     tr("Remove"), Dialogs::Icon::Question,
                                     Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes;
}

// Keeps keys instead of nodes or indexes, which may not outlive the reset.
void CamList::rememberView() {
  m_expandedBeforeReset.clear();
  for (const CamNode* c : m_store.categories())
    if (tvwCat->isExpanded(m_model->indexOf(c))) m_expandedBeforeReset << c->key;
  const CamNode* n = selectedNode();
  // A null string stands for no selection; restoreView() tests for exactly that.
  m_selectedBeforeReset = n ? n->key : QString();
}

void CamList::restoreView() {
  // Categories are opened before the selection is restored, because selectIfShown() drops a cam
  // whose category is closed. A key that is gone, or now belongs to a cam, is skipped.
  for (const QString& key : std::as_const(m_expandedBeforeReset))
    if (const CamNode* c = m_store.find(key); c && !c->isCam()) tvwCat->expand(m_model->indexOf(c));
  if (!m_selectedBeforeReset.isNull()) selectIfShown(m_store.find(m_selectedBeforeReset));
  m_expandedBeforeReset.clear();
  m_selectedBeforeReset.clear();
}
