#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>

#include "camlist/CamStore.h"

// Shows a CamStore as a two-level tree: categories, and their cams. Rows are
// made on demand from the store, which stays the only copy of the list.
class CamTreeModel final : public QAbstractItemModel, private CamStore::Listener {
  Q_OBJECT
 public:
  enum Role { KeyRole = Qt::UserRole + 1, FullPathRole };

  explicit CamTreeModel(CamStore& store, QObject* parent = nullptr);
  ~CamTreeModel() override;

  const CamNode* node(const QModelIndex& index) const;
  QModelIndex indexOf(const CamNode* node) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Cams and categories can be dragged out (onto the wall); a category brings its cams.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  // A small red mark on a cam's icon (it is being recorded), with a line for
  // its tooltip ("Recording", "Recording paused: disk full"); off removes it.
  void setMark(const QString& key, bool on, const QString& note = QString());
  bool isMarked(const QString& key) const { return m_marks.contains(key); }

 private:
  void aboutToInsert(const CamNode* parent, int row) override;
  void inserted() override;
  void aboutToRemove(const CamNode* parent, int row) override;
  void removed() override;
  void aboutToReset() override;
  void reset() override;

  CamStore& m_store;
  QIcon m_camIcon;
  QIcon m_folderIcon;
  mutable QIcon m_markedIcon;  // made when first shown
  QHash<QString, QString> m_marks;
};
