/*
 * Stores the categories and cams as nodes that are reachable in three ways: by store order, by
 * place among siblings and by key. m_nodes owns the nodes; the sibling lists, the key table and
 * the search index hold plain pointers into it, so they have to change together. Additions go
 * through insertNode() and removals through remove() or clear(), which also tell the listener and
 * mark the search index as stale. firstMatch() rebuilds that index when it is next needed.
 */
#include "camlist/CamStore.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Letter case is ignored one character at a time, so lengths never change.
QString fold(QStringView s) {
  QString out(s.size(), Qt::Uninitialized);
  QChar* d = out.data();
  for (qsizetype i = 0; i < s.size(); ++i) d[i] = s[i].toLower();
  return out;
}

// Folds the text as it goes, but expects the prefix to be folded already: "Sights" begins with
// "sig", yet a prefix "Sig" would match nothing.
bool beginsWithFolded(QStringView text, QStringView foldedPrefix) {
  if (text.size() < foldedPrefix.size()) return false;
  for (qsizetype i = 0; i < foldedPrefix.size(); ++i)
    if (text[i].toLower() != foldedPrefix[i]) return false;
  return true;
}

}  // namespace

// One step up is enough, since a cam's parent is a category and a category has no parent.
QString CamNode::fullPath() const {
  if (!parent) return text;
  return parent->text + camlist::kSeparator + text;
}

// Cams sorted by folded name, so the names that begin with a prefix form
// one run; block minima of the creation numbers find the earliest cam of a
// run without visiting all of it.
struct CamStore::SearchIndex {
  static constexpr size_t kBlock = 256;
  struct Entry {
    QString folded;
    quint64 seq;
    const CamNode* node;
  };
  std::vector<Entry> entries;
  std::vector<size_t> blockBest;  // index of the smallest seq in each block

  explicit SearchIndex(const std::vector<std::unique_ptr<CamNode>>& nodes) {
    entries.reserve(nodes.size());
    for (const auto& n : nodes)
      if (n->isCam()) entries.push_back({fold(n->text), n->seq, n.get()});
    // Equal names may end up in any order, because the search picks by seq and not by place.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.folded < b.folded; });
    // 600 entries give three blocks, 0 to 255, 256 to 511 and 512 to 599. Passing entries.size()
    // as best means "none yet".
    for (size_t b = 0; b < entries.size(); b += kBlock)
      blockBest.push_back(bestIn(b, std::min(entries.size(), b + kBlock), entries.size()));
  }

  // Carries the best index so far through several ranges; an empty range returns it unchanged.
  size_t bestIn(size_t from, size_t to, size_t best) const {
    for (size_t i = from; i < to; ++i)
      if (best == entries.size() || entries[i].seq < entries[best].seq) best = i;
    return best;
  }

  const CamNode* earliest(const QString& foldedPrefix) const {
    // The sort puts names with the prefix side by side, starting at the first entry not less than
    // it. The second search finds where that run ends.
    auto lo = std::lower_bound(entries.begin(), entries.end(), foldedPrefix,
                               [](const Entry& e, const QString& p) { return e.folded < p; });
    auto hi = std::partition_point(
        lo, entries.end(), [&](const Entry& e) { return e.folded.startsWith(foldedPrefix); });
    size_t from = size_t(lo - entries.begin());
    const size_t to = size_t(hi - entries.begin());
    // Splits the run into a head up to the next block border, whole blocks, and a tail. A run from
    // 100 to 900 scans 100 to 255, takes the stored minima of two blocks, then scans 768 to 899. A
    // run inside one block is all head.
    const size_t headEnd = std::min(to, (from + kBlock - 1) / kBlock * kBlock);
    size_t best = bestIn(from, headEnd, entries.size());
    for (from = headEnd; from + kBlock <= to; from += kBlock)
      best = bestIn(blockBest[from / kBlock], blockBest[from / kBlock] + 1, best);
    best = bestIn(from, to, best);
    return best == entries.size() ? nullptr : entries[best].node;
  }
};

// Defined here because destroying m_search needs the complete SearchIndex.
CamStore::CamStore() = default;
CamStore::~CamStore() = default;

// Batches may nest, as when clear() runs inside a larger load; only the outermost one tells the
// listener.
CamStore::Batch::Batch(CamStore& store) : m_store(store) {
  if (m_store.m_batchDepth++ == 0 && m_store.m_listener) m_store.m_listener->aboutToReset();
}

CamStore::Batch::~Batch() {
  if (--m_store.m_batchDepth == 0 && m_store.m_listener) m_store.m_listener->reset();
}

// position counts in m_nodes, row among the siblings. The caller must have checked that the key is
// free, since the hash insert would replace an existing entry.
void CamStore::insertNode(std::unique_ptr<CamNode> node, CamNode* parent, size_t position,
                          int row) {
  std::vector<CamNode*>& siblings = parent ? parent->children : m_categories;
  const bool tell = m_listener && m_batchDepth == 0;
  if (tell) m_listener->aboutToInsert(parent, row);
  CamNode* raw = node.get();
  raw->parent = parent;
  raw->row = row;
  m_byKey.insert(raw->key, raw);
  m_nodes.insert(m_nodes.begin() + qsizetype(position), std::move(node));
  siblings.insert(siblings.begin() + row, raw);
  renumber(siblings, size_t(row) + 1);
  changed();
  if (tell) m_listener->inserted();
}

void CamStore::renumber(std::vector<CamNode*>& siblings, size_t from) {
  for (size_t i = from; i < siblings.size(); ++i) siblings[i]->row = int(i);
}

// Categories and cams share one key space, so a name that is already some cam's URL field cannot
// become a category.
CamNode* CamStore::ensureCategory(const QString& category) {
  if (CamNode* found = m_byKey.value(category)) return found->isCam() ? nullptr : found;
  auto node = std::make_unique<CamNode>();
  node->key = category;
  node->text = category;
  node->seq = m_nextSeq++;
  CamNode* raw = node.get();
  insertNode(std::move(node), nullptr, m_nodes.size(), int(m_categories.size()));
  return raw;
}

bool CamStore::addCam(const QString& name, const QString& urlField, const QString& category) {
  CamNode* cat = ensureCategory(category);
  // Tested once the category exists, so a URL field equal to the new category's own name is
  // refused too.
  if (!cat || m_byKey.contains(urlField)) return false;
  auto node = std::make_unique<CamNode>();
  node->key = urlField;
  node->text = name;
  node->seq = m_nextSeq++;
  insertNode(std::move(node), cat, m_nodes.size(), int(cat->children.size()));
  return true;
}

// The node and its children are destroyed here, so the caller's pointers to them are dead
// afterwards. For a category the listener hears of its row alone, not of its cams.
void CamStore::remove(const CamNode* node) {
  if (!node) return;
  CamNode* parent = node->parent;
  std::vector<CamNode*>& siblings = parent ? parent->children : m_categories;
  const int row = node->row;
  const bool tell = m_listener && m_batchDepth == 0;
  if (tell) m_listener->aboutToRemove(parent, row);
  std::unordered_set<const CamNode*> gone{node};
  for (const CamNode* child : node->children) gone.insert(child);
  // Has to happen while the nodes still live, because their keys are read here.
  for (const CamNode* n : gone) m_byKey.remove(n->key);
  siblings.erase(siblings.begin() + row);
  renumber(siblings, size_t(row));
  if (gone.size() == 1) {
    m_nodes.erase(std::find_if(m_nodes.begin(), m_nodes.end(),
                               [node](const auto& n) { return n.get() == node; }));
  } else {
    // One pass removes the category and its cams together, instead of a search and a shift for
    // each.
    std::erase_if(m_nodes, [&gone](const auto& n) { return gone.count(n.get()) != 0; });
  }
  changed();
  if (tell) m_listener->removed();
}

void CamStore::clear() {
  // The listener is warned before the nodes go and told of the reset when batch ends, with the
  // store already empty.
  Batch batch(*this);
  m_byKey.clear();
  m_categories.clear();
  m_nodes.clear();
  changed();
}

void CamStore::reserve(size_t cams) {
  m_nodes.reserve(m_nodes.size() + cams);
  m_byKey.reserve(qsizetype(m_nodes.size()) + qsizetype(cams));
}

// Call it before remove(), while the cam is still in the store; cam must not be null.
CamStore::Place CamStore::placeOf(const CamNode* cam) const {
  Place p;
  p.category = cam->parent ? cam->parent->key : QString();
  p.name = cam->text;
  p.key = cam->key;
  p.row = cam->row;
  p.seq = cam->seq;
  p.position = size_t(std::find_if(m_nodes.begin(), m_nodes.end(),
                                   [cam](const auto& n) { return n.get() == cam; }) -
                      m_nodes.begin());
  return p;
}

bool CamStore::restore(const Place& place) {
  CamNode* cat = m_byKey.value(place.category);
  if (!cat || cat->isCam() || m_byKey.contains(place.key)) return false;
  auto node = std::make_unique<CamNode>();
  node->key = place.key;
  node->text = place.name;
  // Keeps the old number instead of drawing a new one, so searches rank the cam as before.
  node->seq = place.seq;
  // Position and row are capped in case the store has shrunk: row 3 in a category that now has two
  // cams becomes row 2.
  const size_t position = std::min(place.position, m_nodes.size());
  const int row = std::min(place.row, int(cat->children.size()));
  insertNode(std::move(node), cat, position, row);
  return true;
}

const CamNode* CamStore::find(const QString& key) const { return m_byKey.value(key); }

QStringList CamStore::categoryNames() const {
  QStringList out;
  out.reserve(qsizetype(m_categories.size()));
  for (const CamNode* c : m_categories) out << c->text;
  return out;
}

const CamNode* CamStore::firstMatch(const QString& s) const {
  if (s.isEmpty()) return nullptr;
  // Changes only mark the index stale, so a long load costs one sort at the next search. The index
  // holds node pointers and must not be used while stale.
  if (m_searchDirty || !m_search) {
    m_search = std::make_unique<SearchIndex>(m_nodes);
    m_searchDirty = false;
  }
  const QString folded = fold(s);
  const CamNode* best = m_search->earliest(folded);
  // Empty categories count as well; they are few and change without notice.
  for (const CamNode* c : m_categories) {
    // Categories are only ever appended, so their seq rises along the list. With a best cam of seq
    // 7 and categories 1, 5 and 9, the loop stops at 9.
    if (best && c->seq > best->seq) break;
    if (c->children.empty() && beginsWithFolded(c->text, folded)) {
      best = c;
      break;
    }
  }
  return best;
}
