#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "camlist/CamDrag.h"
#include "camlist/CamStore.h"
#include "common/AtomicSave.h"

class CamTreeModel;
class IniFile;
class QComboBox;
class QMenu;
class QKeyEvent;
class QModelIndex;
class QTreeView;

// The cam list control: the categorised cam tree, its files and its context
// menu. Messages go through Dialogs; the host hears of choices by signals.
class CamList : public QWidget {
  Q_OBJECT
 public:
  explicit CamList(QWidget* parent = nullptr);
  ~CamList() override;

  // URL field of the first cam (or empty category) whose name begins with s,
  // letter case ignored; "" when none.
  QString ReturnUrlViaName(const QString& s) const;
  // Full name of that node; "" when none.
  QString Search(const QString& s) const;
  // Removes the selected cam, or, after asking, the selected category.
  void Remove();
  // Without a path: replaces the list by list.dat (or the default cams).
  // With a path: adds the cams of a zipped cam list.
  void LoadFile(const QString& FileName = QString());
  // Writes list.dat whole, or leaves it as it was and gives the reason; an
  // empty list deletes it. The caller tells the user.
  atomicsave::Result SaveFile();
  // The file SaveFile writes.
  static QString listFilePath();
  // Why list.dat was not read whole at the last load; empty when it was.
  // Such a file is not to be replaced.
  const QString& readProblem() const { return m_readProblem; }
  // Appends every category name, in list order.
  void FillParent(QComboBox* cmb) const;
  // Name, URL field, category; a duplicate URL field is refused with a message.
  void AddCam(const QString& t, const QString& u, const QString& p);
  // The settings the properties dialog keeps a cam's stream settings in
  // (pref.ini as read at start, written at the end).
  void setStreamSettings(IniFile* settings) { m_streams = settings; }

  // Replaces the selected cam by the edited one; when the edited one cannot
  // be added, the old cam is put back where it was.
  // False when the edit was refused (the address is another cam's); the cam stays as it was.
  bool UpdateSelected(const QString& t, const QString& u, const QString& p);

  const CamStore& store() const { return m_store; }
  CamTreeModel* model() const { return m_model; }
  QTreeView* tree() const { return tvwCat; }
  QMenu* menu() const { return mnu; }
  const CamNode* selectedNode() const;
  // Selects a node (opening its category to show it); nullptr clears.
  void select(const CamNode* node);

 Q_SIGNALS:
  void Click(const QString& Name, const QString& Url);
  void AddFavorite(const QString& Name, const QString& Url);
  // "Show as Wall" on a category: its cams, as names and URL fields.
  void ShowAsWall(const camdrag::Cams& cams);

 public Q_SLOTS:
  void mnuFav_Click();
  void mnuSel_Click();
  void mnuCopy_Click();
  void mnuEdit_Click();
  void mnuRem_Click();
  void mnuWall_Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void tvwCat_NodeClick(const QModelIndex& index);
  void AddDefaultCams();
  bool addCamOrReport(const QString& t, const QString& u, const QString& p);
  void reportDuplicate();
  // One message for every cam a loaded list held twice.
  void reportDropped(const QStringList& names);
  void selectIfShown(const CamNode* node);
  // The context menu under the current node, for the Menu key and Shift+F10.
  void popupAtCurrent();
  // Each reports whether it took the event.
  bool filterViewport(QEvent* event);
  bool filterTree(QEvent* event);
  bool treeKey(const QKeyEvent* event);
  bool confirmRemoveCam(const QString& name);
  void rememberView();
  void restoreView();

  CamStore m_store;
  CamTreeModel* m_model = nullptr;
  QTreeView* tvwCat = nullptr;
  QMenu* mnu = nullptr;
  int m_lastButton = 0;  // 1 left, 2 right, as last pressed on the tree
  QStringList* m_pendingDuplicates = nullptr;
  QString m_readProblem;  // set while loading: the names, told later
  QStringList m_expandedBeforeReset;
  QString m_selectedBeforeReset;
  IniFile* m_streams = nullptr;
};
