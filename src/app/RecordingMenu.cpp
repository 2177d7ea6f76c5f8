/*
 * Joins one RecordingService to the places where recording can be switched: the cam tree's menu,
 * the viewer's timer menu and the wall tiles. Each of them ends in setRecording, which changes the
 * service and then saves its list through the Session. In the other direction the service's
 * changed signal leads to showState, which updates the marks. Menu ticks are not kept in step all
 * the time but worked out from the service whenever a menu opens.
 */
#include "app/RecordingMenu.h"

#include <QAction>
#include <QMenu>

#include "app/Session.h"
#include "app/VideoExport.h"
#include "camlist/CamList.h"
#include "camlist/CamStore.h"
#include "camlist/CamTreeModel.h"
#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "record/RecordSettings.h"
#include "record/RecordingsWindow.h"
#include "viewer/RefreshMenu.h"
#include "viewer/WebCam.h"
#include "wall/TileFeed.h"
#include "wall/WallTile.h"

RecordingMenu::RecordingMenu(CamList* camList, QMenu* optionsMenu, Session& session,
                             QWidget* window)
    : QObject(window),
      m_camList(camList),
      m_window(window),
      m_session(session),
      m_video(new VideoExport(optionsMenu, window)) {
  QMenu* tree = camList->menu();
  m_record = new QAction(QStringLiteral("Record"), tree);
  m_record->setObjectName(QStringLiteral("mnuRecord"));
  m_record->setCheckable(true);
  tree->addSeparator();
  tree->addAction(m_record);
  // The tick and visibility are set for the node selected at this moment. setChecked does not emit
  // triggered, so bringing the tick up to date cannot start or stop a recording.
  connect(tree, &QMenu::aboutToShow, this, [this] {
    const CamNode* node = m_camList->selectedNode();
    m_record->setVisible(node && node->isCam());
    m_record->setChecked(node && m_service.isRecording(node->key));
  });
  connect(m_record, &QAction::triggered, this, &RecordingMenu::mnuRecord_Click);
  // The red mark on the tree item, with the recording's state in its tooltip.
  connect(&m_service, &RecordingService::changed, this, &RecordingMenu::showState);

  auto* recordings = new QAction(QStringLiteral("Re&cordings..."), optionsMenu);
  recordings->setObjectName(QStringLiteral("mnuOptRecordings"));
  // After the Internet List, the first item.
  const QList<QAction*> items = optionsMenu->actions();
  // All three inserts use the item list taken before the first of them, so each goes in front of
  // the same old second item and they end up in the order of the calls. With fewer than two items,
  // nullptr appends them instead.
  optionsMenu->insertAction(items.size() > 1 ? items[1] : nullptr, recordings);
  connect(recordings, &QAction::triggered, this, &RecordingMenu::mnuOptRecordings_Click);
  auto* settings = new QAction(QStringLiteral("Recording &Settings..."), optionsMenu);
  settings->setObjectName(QStringLiteral("mnuOptRecordSettings"));
  optionsMenu->insertAction(items.size() > 1 ? items[1] : nullptr, settings);
  connect(settings, &QAction::triggered, this, &RecordingMenu::mnuOptRecordSettings_Click);
  optionsMenu->insertAction(items.size() > 1 ? items[1] : nullptr, m_video->movieAction());
}

// The session must have loaded its file first; until then its settings are empty and no cams would
// be listed.
void RecordingMenu::load() { m_service.apply(RecordList::read(m_session.settings())); }

void RecordingMenu::showState(const QString& url) {
  const bool on = m_service.isRecording(url);
  const QString paused = m_service.stateText(url);
  m_camList->model()->setMark(url, on, paused);
  // Destroyed tiles leave null QPointers behind; they are dropped here so that the loop can
  // dereference each entry.
  m_tiles.removeAll(nullptr);
  for (WallTile* tile : std::as_const(m_tiles))
    if (tile->feed()->url() == url) tile->setRecordMark(on, paused);
  // The notice appears only while the viewer holds this cam, and an empty state text does not
  // replace what the status line shows.
  if (m_viewer && !paused.isEmpty() && m_viewer->feed().urlField() == url)
    m_viewer->showNotice(paused);
}

// Meant to be called once for a viewer: each call adds another separator and Record item to its
// timer menu.
void RecordingMenu::setViewer(WebCam* viewer) {
  m_viewer = viewer;
  m_video->setViewer(viewer);
  m_service.share(&viewer->feed());
  // Record in the menu of the toolbar's Timer button, for the cam in view.
  QMenu* menu = viewer->timerMenu();
  menu->addSeparator();
  auto* record = menu->addAction(QStringLiteral("Record"));
  record->setObjectName(QStringLiteral("mnuTmrRecord"));
  record->setCheckable(true);
  connect(menu, &QMenu::aboutToShow, record, [this, record] {
    const QString url = m_viewer ? m_viewer->feed().urlField() : QString();
    record->setEnabled(!url.isEmpty());
    record->setChecked(!url.isEmpty() && m_service.isRecording(url));
  });
  connect(record, &QAction::triggered, this, [this](bool on) {
    const QString url = m_viewer ? m_viewer->feed().urlField() : QString();
    if (url.isEmpty()) return;
    // A cam in view need not be in the list; its address then serves as its name.
    const CamNode* node = m_camList->store().find(url);
    setRecording(node ? node->text : url, url, on);
  });
}

void RecordingMenu::addTile(WallTile* tile) {
  m_tiles.append(tile);
  m_service.share(&tile->feed()->camFeed());
  const QString url = tile->feed()->url();
  // The changed signal reports only later changes, so a tile added during a recording gets its
  // present mark here.
  tile->setRecordMark(m_service.isRecording(url), m_service.stateText(url));
  connect(tile, &WallTile::recordRequested, this,
          [this, tile](bool on) { setRecording(tile->feed()->name(), tile->feed()->url(), on); });
}

void RecordingMenu::mnuRecord_Click(bool on) {
  const CamNode* node = m_camList->selectedNode();
  if (!node || !node->isCam()) return;
  setRecording(node->text, node->key, on);
}

// The service changes first, because save writes whatever list the service then holds.
void RecordingMenu::setRecording(const QString& name, const QString& urlField, bool on) {
  m_service.setRecording(name, urlField, on);
  save();
}

void RecordingMenu::save() {
  // Into the run's settings, which are written whole at the end, and kept at
  // once, so recording goes on after a crash as well.
  m_service.list().write(m_session.settings());
  // A failed write does not undo the change: the service goes on with it, and the session's
  // settings hold the new list for the next save.
  if (const atomicsave::Result saved = m_session.save(); !saved)
    Dialogs::instance().message(m_window, atomicsave::failureText(m_session.path(), saved),
                                QStringLiteral("Ovisto"), Dialogs::Icon::Warning);
}

void RecordingMenu::mnuOptRecordSettings_Click() {
  auto* dialog = new RecordSettings(m_service.list(), m_window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, so the result is fetched on acceptance, while the dialog still exists.
  // Cancelling leaves both service and file untouched.
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    m_service.apply(dialog->result());
    save();
    if (m_recordings) m_recordings->deleteLater();  // it shows the old folder
  });
  dialog->open();
}

void RecordingMenu::mnuOptRecordings_Click() {
  // The window gets its root folder only when it is made. After the settings dialog has deleted
  // it, the QPointer is null and the next click builds one with the current root.
  if (!m_recordings) m_recordings = new RecordingsWindow(m_service.list().root(), m_window);
  m_recordings->reload();
  m_recordings->show();
  m_recordings->raise();
  m_recordings->activateWindow();
}
