#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <functional>

#include "net/DirectoryProtocol.h"

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;
class PageFetcher;

// What the Internet List does in the main window: import a zipped cam list
// into its cam list, and show a cam in its viewer.
struct InternetListTargets {
  std::function<void(const QString& path)> LoadFile;
  std::function<void(const QString& urlField)> Preview;
};

// The Internet List: browses the online cam directory and imports the cams
// the user ticks. Modeless; it keeps its rows until it is closed.
class InternetListWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit InternetListWindow(InternetListTargets targets, QWidget* parent = nullptr);
  // The rows in list order, and those ticked.
  QList<directory::Record> rows() const;
  QList<directory::Record> tickedRows() const;

 public Q_SLOTS:
  void mnuOptSearch_Click();
  void mnuOptNew_Click();
  void mnuOptDownIt_Click(int Index);  // 1 to 9
  void mnuOptClose_Click();
  void cmdAll_Click();
  void cmdNone_Click();
  void cmdPre_Click();
  void cmdAdd_Click();
  void HTTP1_Status(const QString& Text);
  void HTTP1_Finished(const QString& Data);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenu();
  void buildControls();
  void setSorted(bool sorted);
  void tickAll(bool ticked);
  QList<directory::Record> collect(bool tickedOnly) const;

  InternetListTargets m_targets;
  PageFetcher* HTTP1;
  QTreeWidget* lvwList;
  QPushButton* cmdAll;
  QPushButton* cmdNone;
  QPushButton* cmdPre;
  QPushButton* cmdAdd;
};
