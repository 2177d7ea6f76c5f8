#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "camlist/CamEntry.h"

// One node of the cam list: a category (top level) or a cam inside one.
struct CamNode {
  QString key;   // a category's name, or a cam's URL field
  QString text;  // what the tree shows
  CamNode* parent = nullptr;
  std::vector<CamNode*> children;  // in store order
  int row = 0;                     // place among its siblings
  quint64 seq = 0;                 // grows with creation; orders the store

  bool isCam() const { return parent != nullptr; }
  int image() const { return isCam() ? 1 : 2; }
  // Category name, or category name, separator and cam name.
  QString fullPath() const;
};

// The ordered node store behind the cam tree. It holds the only copy of the
// list; keys are unique and compared exactly, in one space for categories
// and cams. Store order is creation order.
class CamStore {
 public:
  // Told of every change so a view model can follow.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void aboutToInsert(const CamNode* parent, int row) = 0;
    virtual void inserted() = 0;
    virtual void aboutToRemove(const CamNode* parent, int row) = 0;
    virtual void removed() = 0;
    virtual void aboutToReset() = 0;
    virtual void reset() = 0;
  };

  // Where a removed cam stood, so it can be put back exactly.
  struct Place {
    QString category;
    QString name;
    QString key;
    size_t position = 0;
    int row = 0;
    quint64 seq = 0;
  };

  // While one is alive, changes are told to the listener as one reset.
  class Batch {
   public:
    explicit Batch(CamStore& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    CamStore& m_store;
  };

  CamStore();
  ~CamStore();
  CamStore(const CamStore&) = delete;
  CamStore& operator=(const CamStore&) = delete;

  void setListener(Listener* listener) { m_listener = listener; }

  // The category node of that name, created at the end when missing;
  // nullptr when the name is already a cam's key.
  CamNode* ensureCategory(const QString& category);
  // False when the key is taken (or the category cannot be made); a
  // category made on the way stays, empty.
  bool addCam(const QString& name, const QString& urlField, const QString& category);
  // Removes a cam, or a category with all its cams.
  void remove(const CamNode* node);
  void clear();
  // Room for this many more cams, before a large load.
  void reserve(size_t cams);

  Place placeOf(const CamNode* cam) const;
  // Puts a removed cam back where it stood; false when its key is taken or
  // its category is gone.
  bool restore(const Place& place);

  const CamNode* find(const QString& key) const;
  size_t size() const { return m_nodes.size(); }
  // 0-based position in store order.
  const CamNode* at(size_t position) const { return m_nodes[position].get(); }
  const std::vector<CamNode*>& categories() const { return m_categories; }
  QStringList categoryNames() const;
  size_t camCount() const { return m_nodes.size() - m_categories.size(); }

  // The first node in store order without children whose text begins with
  // s, letter case ignored; nullptr for an empty s or no match.
  const CamNode* firstMatch(const QString& s) const;

 private:
  struct SearchIndex;

  void insertNode(std::unique_ptr<CamNode> node, CamNode* parent, size_t position, int row);
  void renumber(std::vector<CamNode*>& siblings, size_t from);
  void changed() { m_searchDirty = true; }

  std::vector<std::unique_ptr<CamNode>> m_nodes;
  std::vector<CamNode*> m_categories;
  QHash<QString, CamNode*> m_byKey;
  quint64 m_nextSeq = 1;
  Listener* m_listener = nullptr;
  int m_batchDepth = 0;
  mutable std::unique_ptr<SearchIndex> m_search;
  mutable bool m_searchDirty = true;
};
