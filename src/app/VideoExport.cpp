/*
 * Gathers pictures from two sources and hands them to one export window. The viewer's history is
 * copied at once; a movie file goes through a MovieReader, whose signals pile frames up in
 * m_movieFrames until the finished signal leads to movieRead. Both ways end in openWindow, which
 * leaves a window alone while its export runs. The history entry needs setViewer to have been
 * called.
 */
#include "app/VideoExport.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QToolButton>
#include <utility>

#include "common/Dialogs.h"
#include "record/ExportPanel.h"
#include "record/ExportWindow.h"
#include "viewer/MovieProgressWindow.h"
#include "viewer/MovieReader.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

namespace {
const QString kTitle = QStringLiteral("Export Video");
}

VideoExport::VideoExport(QMenu* optionsMenu, QWidget* window)
    : QObject(window),
      m_window(window),
      m_movieAction(new QAction(QStringLiteral("Export &Movie as Video..."), optionsMenu)) {
  m_movieAction->setObjectName(QStringLiteral("mnuOptExportMovie"));
  connect(m_movieAction, &QAction::triggered, this, &VideoExport::mnuOptExportMovie_Click);
}

void VideoExport::setViewer(WebCam* viewer) {
  m_viewer = viewer;
  auto* save = viewer->findChild<QToolButton*>(QStringLiteral("tbSave"));
  if (!save || !save->menu()) return;
  QAction* video = save->menu()->addAction(QStringLiteral("Video..."));
  video->setObjectName(QStringLiteral("mnuSaveVideo"));
  connect(video, &QAction::triggered, this, &VideoExport::mnuSaveVideo_Click);
}

void VideoExport::mnuSaveVideo_Click() {
  if (!m_viewer) return;
  const History& history = m_viewer->history();
  QList<timelapse::Picture> pictures;
  pictures.reserve(history.count());
  // The history counts from 1: with three pictures, i runs over 1, 2 and 3.
  for (int i = 1; i <= history.count(); ++i)
    pictures.append({QString(), history.fetched(i), history.bytes(i)});
  if (pictures.isEmpty()) {
    Dialogs::instance().message(m_window,
                                QStringLiteral("The history holds no pictures to export."), kTitle,
                                Dialogs::Icon::Information);
    return;
  }
  openWindow(pictures, QStringLiteral("the history"));
}

void VideoExport::mnuOptExportMovie_Click() {
  // One movie is read at a time, because m_movieFrames and m_moviePath belong to the read in
  // progress. A second click only brings its progress window forward.
  if (m_reader && m_reader->isRunning()) {
    if (m_progress) m_progress->raise();
    return;
  }
  const QString path =
      Dialogs::instance().openFile(m_window, QStringLiteral("Export Movie as Video"),
                                   QStringLiteral("Ovisto Movie (*.ovm)|*.ovm"));
  if (path.isEmpty()) return;
  // The reader is made and connected once and then reused; connecting again for a second movie
  // would append each of its frames twice.
  if (!m_reader) {
    m_reader = new MovieReader(this);
    connect(m_reader, &MovieReader::frameLoaded, this, [this](const QByteArray& bytes) {
      m_movieFrames.append({QString(), QDateTime(), bytes});
    });
    connect(m_reader, &MovieReader::progress, this, [this](int value, int maximum) {
      if (m_progress) m_progress->setProgress(value, maximum);
    });
    connect(m_reader, &MovieReader::finished, this, [this](MovieReader::Result result) {
      // The progress window goes before movieRead opens a message or the export window. The
      // QPointer becomes null with it, which the other handlers test.
      delete m_progress.data();
      movieRead(int(result));
    });
  }
  // A long movie takes a while to read: the viewer's own progress window shows it.
  m_progress = new MovieProgressWindow(m_window);
  m_progress->setWindowTitle(QStringLiteral("Loading Movie..."));
  m_progress->setProgress(0, 1);
  m_progress->show();
  m_moviePath = path;
  m_movieFrames.clear();
  m_reader->start(path);
}

void VideoExport::movieRead(int result) {
  // Taking the frames out empties the member on each outcome, so a long movie is not held here
  // after a failed read either.
  const QList<timelapse::Picture> frames = std::exchange(m_movieFrames, {});
  const QString name = QDir::toNativeSeparators(m_moviePath);
  switch (MovieReader::Result(result)) {
    case MovieReader::Result::Loaded:
      openWindow(frames, name);
      return;
    case MovieReader::Result::OutOfMemory:
      Dialogs::instance().message(m_window, QStringLiteral("Out of memory"), kTitle,
                                  Dialogs::Icon::Critical);
      return;
    case MovieReader::Result::Failed:
      Dialogs::instance().message(
          m_window,
          QStringLiteral("Cannot export %1: it is not a movie file, or it is damaged.").arg(name),
          kTitle, Dialogs::Icon::Warning);
      return;
  }
}

void VideoExport::openWindow(const QList<timelapse::Picture>& pictures, const QString& source) {
  // One export window at a time; a new one replaces one that is done.
  if (m_export) {
    if (m_export->panel()->isRunning()) {
      m_export->raise();
      m_export->activateWindow();
      return;
    }
    // An accepted close also deletes the old window, through the WA_DeleteOnClose set below, so
    // the pointer can take the new one at once.
    m_export->close();
  }
  m_export = new ExportWindow(pictures, source, m_window);
  m_export->setAttribute(Qt::WA_DeleteOnClose);
  m_export->show();
}
