#include "app/RecordingMenu.h"

#include <QAction>
#include <QMenu>

#include "app/Session.h"
#include "camlist/CamList.h"
#include "camlist/CamTreeModel.h"
#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "record/RecordingsWindow.h"

RecordingMenu::RecordingMenu(CamList* camList, QMenu* optionsMenu, Session& session,
                             QWidget* window)
    : QObject(window), m_camList(camList), m_window(window), m_session(session) {
  QMenu* tree = camList->menu();
  m_record = new QAction(QStringLiteral("Record"), tree);
  m_record->setObjectName(QStringLiteral("mnuRecord"));
  m_record->setCheckable(true);
  tree->addSeparator();
  tree->addAction(m_record);
  connect(tree, &QMenu::aboutToShow, this, [this] {
    const CamNode* node = m_camList->selectedNode();
    m_record->setVisible(node && node->isCam());
    m_record->setChecked(node && m_service.isRecording(node->key));
  });
  connect(m_record, &QAction::triggered, this, &RecordingMenu::mnuRecord_Click);
  // The red mark on the tree item, with the recording's state in its tooltip.
  connect(&m_service, &RecordingService::changed, this, [this](const QString& url) {
    m_camList->model()->setMark(url, m_service.isRecording(url), m_service.stateText(url));
  });

  auto* recordings = new QAction(QStringLiteral("Re&cordings..."), optionsMenu);
  recordings->setObjectName(QStringLiteral("mnuOptRecordings"));
  // After the Internet List, the first item.
  const QList<QAction*> items = optionsMenu->actions();
  optionsMenu->insertAction(items.size() > 1 ? items[1] : nullptr, recordings);
  connect(recordings, &QAction::triggered, this, &RecordingMenu::mnuOptRecordings_Click);
}

void RecordingMenu::load() { m_service.apply(RecordList::read(m_session.settings())); }

void RecordingMenu::mnuRecord_Click(bool on) {
  const CamNode* node = m_camList->selectedNode();
  if (!node || !node->isCam()) return;
  m_service.setRecording(node->text, node->key, on);
  // Into the run's settings, which are written whole at the end, and kept at
  // once, so recording goes on after a crash as well.
  m_service.list().write(m_session.settings());
  if (const atomicsave::Result saved = m_session.save(); !saved)
    Dialogs::instance().message(m_window, atomicsave::failureText(m_session.path(), saved),
                                QStringLiteral("Ovisto"), Dialogs::Icon::Warning);
}

void RecordingMenu::mnuOptRecordings_Click() {
  if (!m_recordings) m_recordings = new RecordingsWindow(m_service.list().root(), m_window);
  m_recordings->reload();
  m_recordings->show();
  m_recordings->raise();
  m_recordings->activateWindow();
}
