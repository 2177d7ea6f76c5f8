/*
 * Presents the store's nodes to Qt views through the item model interface. Each index carries a
 * pointer to its node: node() reads it back and indexOf() builds an index from a node, and the
 * tree methods and drags rest on these two. The store announces its changes through the listener
 * calls, which must come in pairs around the change, because Qt needs both the old and the new
 * state. Recording marks live here under the cam's key and touch only the icon and tooltip.
 */
#include "camlist/CamTreeModel.h"

#include <QMimeData>
#include <QPainter>
#include <QPixmap>

#include "camlist/CamDrag.h"
#include "camlist/CamIcons.h"

namespace {

// A node's row must name its place among its siblings, or an index made from
// it points the view, and every edit through it, at another cam.
bool sitsAtItsRow(const CamNode* n, const std::vector<CamNode*>& categories) {
  const std::vector<CamNode*>& siblings = n->parent ? n->parent->children : categories;
  // The range is tested before the lookup, so a stale row gives false instead of a read past the
  // vector.
  return n->row >= 0 && size_t(n->row) < siblings.size() && siblings[size_t(n->row)] == n;
}

}  // namespace

CamTreeModel::CamTreeModel(CamStore& store, QObject* parent)
    : QAbstractItemModel(parent),
      m_store(store),
      m_camIcon(camicons::cam()),
      m_folderIcon(camicons::folder()) {
  m_store.setListener(this);
}

// The store must outlive the model, since this calls into it to drop the listener pointer.
CamTreeModel::~CamTreeModel() { m_store.setListener(nullptr); }

const CamNode* CamTreeModel::node(const QModelIndex& index) const {
  // An index of another model, such as a proxy on top, carries a pointer that is no CamNode and
  // must not be cast.
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<const CamNode*>(index.internalPointer());
}

QModelIndex CamTreeModel::indexOf(const CamNode* n) const {
  if (!n) return {};
  Q_ASSERT(sitsAtItsRow(n, m_store.categories()));
  return createIndex(n->row, 0, const_cast<CamNode*>(n));
}

QModelIndex CamTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  const CamNode* p = node(parent);
  // A valid parent without a node is foreign; unchecked, it would pass for the root and get the
  // categories as children.
  if (parent.isValid() && !p) return {};
  const std::vector<CamNode*>& rows = p ? p->children : m_store.categories();
  if (size_t(row) >= rows.size()) return {};
  return createIndex(row, 0, rows[size_t(row)]);
}

QModelIndex CamTreeModel::parent(const QModelIndex& child) const {
  const CamNode* n = node(child);
  // A category has no parent node, so indexOf() gives the invalid index, which is Qt's root.
  return n ? indexOf(n->parent) : QModelIndex();
}

int CamTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  if (!parent.isValid()) return int(m_store.categories().size());
  const CamNode* p = node(parent);
  return p ? int(p->children.size()) : 0;
}

int CamTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool CamTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

namespace {

// The picture's address as a browser shows it: with its scheme, without the extra header.
QString shownAddress(const QString& urlField) {
  const QString url = CamEntry::fromUrlField(urlField).Url;
  return url.contains(QLatin1String("://")) ? url : QStringLiteral("http://") + url;
}

}  // namespace

namespace {

// The cam icon with a red dot in its lower right corner.
const QIcon& markedIcon(const QIcon& base, QIcon& cache) {
  // Drawn once; later calls ignore base, so the cache must belong to one base icon.
  if (!cache.isNull()) return cache;
  QPixmap pixmap = base.pixmap(16, 16);
  if (pixmap.isNull()) {
    pixmap = QPixmap(16, 16);
    pixmap.fill(Qt::transparent);
  }
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(QColor(220, 0, 0));
  // On a 16 x 16 pixmap the circle runs from 7.5 to 15.5, and half the pen's width takes it just
  // to the edge at 16.
  painter.drawEllipse(QRectF(pixmap.width() - 8.5, pixmap.height() - 8.5, 8, 8));
  painter.end();
  cache = QIcon(pixmap);
  return cache;
}

}  // namespace

void CamTreeModel::setMark(const QString& key, bool on, const QString& note) {
  const bool was = m_marks.contains(key);
  if (on)
    m_marks.insert(key, note);
  else
    m_marks.remove(key);
  // Only clearing a mark that was not set changes nothing. Setting one again goes on, as its note
  // may differ.
  if (!was && !on) return;
  // The mark stays even when the store has no such key; data() looks it up by key whenever a cam
  // is drawn.
  if (const CamNode* n = m_store.find(key)) {
    const QModelIndex index = indexOf(n);
    Q_EMIT dataChanged(index, index, {Qt::DecorationRole, Qt::ToolTipRole});
  }
}

QVariant CamTreeModel::data(const QModelIndex& index, int role) const {
  const CamNode* n = node(index);
  if (!n) return {};
  switch (role) {
    case Qt::DisplayRole:
      return n->text;
    case Qt::DecorationRole:
      if (n->isCam() && m_marks.contains(n->key)) return markedIcon(m_camIcon, m_markedIcon);
      return n->isCam() ? m_camIcon : m_folderIcon;
    case Qt::ToolTipRole: {
      if (!n->isCam()) return n->text;
      QString tip = n->text + QLatin1Char('\n') + shownAddress(n->key);
      const auto mark = m_marks.constFind(n->key);
      if (mark != m_marks.cend())
        tip += QLatin1Char('\n') + (mark->isEmpty() ? QStringLiteral("Recording") : *mark);
      return tip;
    }
    case KeyRole:
      return n->key;
    case FullPathRole:
      return n->fullPath();
    default:
      return {};
  }
}

Qt::ItemFlags CamTreeModel::flags(const QModelIndex& index) const {
  const Qt::ItemFlags base = QAbstractItemModel::flags(index);
  return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

QStringList CamTreeModel::mimeTypes() const { return {QString::fromLatin1(camdrag::mimeType())}; }

// Collects the cams of the dragged rows. A category selected together with one of its cams would
// bring that cam twice, so a pair of equal name and key is added once; the same key under two
// names stays as two.
QMimeData* CamTreeModel::mimeData(const QModelIndexList& indexes) const {
  camdrag::Cams cams;
  const auto add = [&cams](const CamNode* cam) {
    const QPair<QString, QString> entry(cam->text, cam->key);
    if (!cams.contains(entry)) cams.append(entry);
  };
  for (const QModelIndex& index : indexes) {
    const CamNode* n = node(index);
    if (!n) continue;
    if (n->isCam())
      add(n);
    else
      for (const CamNode* cam : n->children) add(cam);
  }
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(camdrag::mimeType()), camdrag::encode(cams));
  return data;
}

// Must run before the store changes, while rowCount() still gives the old count; a row equal to
// that count appends. A null parent means a new category.
void CamTreeModel::aboutToInsert(const CamNode* parent, int row) {
  Q_ASSERT(row >= 0 && row <= rowCount(indexOf(parent)));
  beginInsertRows(indexOf(parent), row, row);
}

void CamTreeModel::inserted() { endInsertRows(); }

// Also runs before the change, so here the row must still exist and the count itself is out of
// range.
void CamTreeModel::aboutToRemove(const CamNode* parent, int row) {
  Q_ASSERT(row >= 0 && row < rowCount(indexOf(parent)));
  beginRemoveRows(indexOf(parent), row, row);
}

void CamTreeModel::removed() { endRemoveRows(); }

void CamTreeModel::aboutToReset() { beginResetModel(); }

void CamTreeModel::reset() { endResetModel(); }
