// Image and movie file commands of the viewer.
#include <QDir>
#include <QFile>
#include <new>

#include "common/Dialogs.h"
#include "common/ProgramDir.h"
#include "display/ImageView.h"
#include "viewer/ImageFiles.h"
#include "viewer/MoviePlayer.h"
#include "viewer/MovieReader.h"
#include "viewer/MovieWriter.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"
#include "viewer/frmMovie.h"

namespace {

// Opens and saves single pictures and whole movies, and plays the pictures held in the history as
// a movie. A movie load empties the history, then the reader's signals append frames to it and end
// in movieLoadEnded; saving passes the history's encoded bytes to the writer. Playback walks the
// same history, moving its current position as it goes. The reader, writer and player are created
// on first use and report back through signals connected at that moment, while the toolbar is
// disabled during playback and menu-started loads.
const QString kImageFilter =
    QStringLiteral("Image Files (*.bmp,*.jpg,*.jpeg,*.gif,*.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.png|");
const QString kSaveImageFilter =
    QStringLiteral("Bitmap (*.bmp)|*.bmp|GIF (*.gif)|*.gif|JPEG (*.jpg)|*.jpg|");
const QString kMovieFilter = QStringLiteral("Ovisto Movie (*.ovm)|*.ovm|");

// A file that cannot be opened gives the same empty array as an empty file, so callers cannot tell
// the two apart.
QByteArray readWhole(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// ---- helpers made on first use

MovieReader* WebCam::movieReader() {
  // The connections are made only along with the object. Connecting on a later call as well would
  // append a loaded frame to the history twice.
  if (!m_movieReader) {
    m_movieReader = new MovieReader(this);
    connect(m_movieReader, &MovieReader::frameLoaded, this,
            [this](const QByteArray& bytes, const QImage& thumbnail, QSize size) {
              ilHis.appendPrepared(bytes, thumbnail, size);
            });
    connect(m_movieReader, &MovieReader::progress, this, [this](int value, int maximum) {
      // The window is held by a QPointer, which turns null when the window is destroyed, so late
      // progress is simply dropped.
      if (m_loadWindow) m_loadWindow->setProgress(value, maximum);
    });
    connect(m_movieReader, &MovieReader::finished, this,
            [this](MovieReader::Result result) { movieLoadEnded(int(result)); });
  }
  return m_movieReader;
}

MovieWriter* WebCam::movieWriter() {
  if (!m_movieWriter) {
    m_movieWriter = new MovieWriter(this);
    connect(m_movieWriter, &MovieWriter::progress, this,
            [this](int value, int maximum, const QString& caption) {
              if (!m_saveWindow) return;
              m_saveWindow->setProgress(value, maximum);
              m_saveWindow->setWindowTitle(caption);
            });
    connect(m_movieWriter, &MovieWriter::finished, this, [this](bool saved) {
      // The progress window goes first, whether or not the save succeeded; MovieFinished is
      // emitted in both cases.
      closeMovieWindow(m_saveWindow);
      if (!saved)
        Dialogs::instance().message(this, m_movieWriter->failureText(),
                                    QStringLiteral("Save Movie"), Dialogs::Icon::Critical);
      Q_EMIT MovieFinished();
    });
  }
  return m_movieWriter;
}

MoviePlayer* WebCam::moviePlayer() {
  if (!m_moviePlayer) {
    // The player gets a callable rather than a number, so it can ask for the history's count as it
    // is at that moment.
    m_moviePlayer = new MoviePlayer([this] { return ilHis.count(); }, this);
    connect(m_moviePlayer, &MoviePlayer::showFrame, this, [this](int position) {
      showPicture(ilHis.picture(position));
      SetImageLabel(position);
      // Url is not updated for the frames played; StopMovie takes the address of the entry where
      // playback ended.
      ilHis.setCurrent(position);
    });
  }
  return m_moviePlayer;
}

frmMovie* WebCam::openMovieWindow(QPointer<frmMovie>& window, const QString& caption) {
  // A window that still exists is reused, with its caption and progress reset, so a second load or
  // save does not stack another one.
  if (!window) window = new frmMovie(this);
  window->setWindowTitle(caption);
  window->setProgress(0, 1);
  window->show();
  return window;
}

void WebCam::closeMovieWindow(QPointer<frmMovie>& window) {
  if (!window) return;
  // Deleting the window also clears the caller's QPointer, so the next openMovieWindow creates a
  // new one.
  delete window.data();
}

// ---- images

void WebCam::OpenImage() {
  const QString path = Dialogs::instance().openFile(this, QStringLiteral("Open"), kImageFilter);
  if (!path.isEmpty()) OpenImageFile(path);
}

bool WebCam::OpenImageFile(const QString& path) {
  QByteArray bytes;
  QImage picture;
  // Reading and decoding both allocate by file size. The view and history are touched only after
  // both succeed, so a failure leaves them as they were.
  try {
    bytes = readWhole(path);
    picture = imagefiles::decode(bytes);
  } catch (const std::bad_alloc&) {
    return false;  // a file too large to hold is no picture we can show
  }
  if (picture.isNull()) return false;
  // The picture must be in the view before AddOpenedPicture, which expects it to be shown already.
  showPicture(picture);
  AddOpenedPicture(bytes, picture);
  return true;
}

void WebCam::SaveImage() {
  if (imgMain->Picture().isNull()) return;
  // A name typed without an extension takes the chosen type's; the name's
  // ending then picks the format as for any other name.
  const Dialogs::SaveChoice choice =
      Dialogs::instance().saveFileAs(this, QStringLiteral("Save As"), kSaveImageFilter);
  if (choice.path.isEmpty()) return;
  const QString path =
      Dialogs::withFilterExtension(choice.path, kSaveImageFilter, choice.filterIndex);
  // Saves the picture at its own size, since the view may hold a reduced decoding.
  if (const atomicsave::Result saved = imagefiles::saveByName(path, wholePicture()); !saved)
    Dialogs::instance().message(this, atomicsave::failureText(path, saved),
                                QStringLiteral("Save Image"), Dialogs::Icon::Critical);
}

// ---- movies

void WebCam::OpenMovie() {
  const QString path = Dialogs::instance().openFile(this, QStringLiteral("Open"), kMovieFilter);
  if (path.isEmpty()) return;
  tbMain->setAllEnabled(false);
  // Tells movieLoadEnded to enable the toolbar again; a load started by a host calling LoadMovie
  // leaves the toolbar alone.
  m_loadFromMenu = true;
  LoadMovie(path);
}

void WebCam::SaveMovieCommand() {
  const Dialogs::SaveChoice choice =
      Dialogs::instance().saveFileAs(this, QStringLiteral("Save As"), kMovieFilter);
  if (!choice.path.isEmpty())
    SaveMovie(Dialogs::withFilterExtension(choice.path, kMovieFilter, choice.filterIndex));
}

void WebCam::SaveMovie(const QString& path) {
  QList<QByteArray> pictures;
  pictures.reserve(ilHis.count());
  // History positions start at 1, so the loop runs up to and including count().
  for (int i = 1; i <= ilHis.count(); ++i) pictures << ilHis.bytes(i);
  // The range is two steps longer than the picture count: 10 pictures start at 0 of 12.
  openMovieWindow(m_saveWindow, QStringLiteral("Saving Movie"))
      ->setProgress(0, int(pictures.size()) + 2);
  movieWriter()->start(path, pictures);
}

void WebCam::LoadMovie(const QString& path) {
  // The earlier load is cancelled before the history is cleared, so that its frames do not mix
  // with the new movie's.
  movieReader()->cancel();
  ilHis.clear();
  showPicture(QImage());
  openMovieWindow(m_loadWindow, QStringLiteral("Loading Movie..."));
  movieReader()->start(path);
}

void WebCam::movieLoadEnded(int result) {
  // The header only forward-declares MovieReader, so the result arrives as an int and is turned
  // back into the enum here.
  switch (MovieReader::Result(result)) {
    case MovieReader::Result::Loaded:
      if (m_loadWindow) m_loadWindow->setWindowTitle(QStringLiteral("Done!"));
      closeMovieWindow(m_loadWindow);
      SetImageLabel(1);
      ilHis.setCurrent(1);
      showPicture(ilHis.picture(1));
      break;
    case MovieReader::Result::OutOfMemory:
      Dialogs::instance().message(this, QStringLiteral("Out of memory"), QStringLiteral("Error"),
                                  Dialogs::Icon::Critical);
      closeMovieWindow(m_loadWindow);
      break;
    case MovieReader::Result::Failed:
      // Frames appended before the failure stay in the history; nothing is rolled back.
      closeMovieWindow(m_loadWindow);
      break;
  }
  if (m_loadFromMenu) tbMain->setAllEnabled(true);
  m_loadFromMenu = false;
  Q_EMIT MovieFinished();
}

// item 0 is the button itself; 1 to 3 are "Fast", "Normal" and "Slow".
void WebCam::PlayMovie(int item) {
  // Seconds per picture, indexed by menu item: item 2 gives 0.5, two pictures a second. The button
  // itself plays at the same pace as item 3.
  static constexpr float kDelays[] = {1.0f, 0.2f, 0.5f, 1.0f};
  if (item < 0 || item > 3) return;
  m_frameDelay = kDelays[item];
  Play();
}

void WebCam::Play() {
  // With nothing to play, a running player is stopped and the toolbar enabled, so the viewer is
  // not left in playing mode.
  if (ilHis.isEmpty()) {
    moviePlayer()->stop();
    tbMain->setAllEnabled(true);
    return;
  }
  // Stop stays enabled, as it is the user's way out of playback.
  tbMain->setAllEnabled(false, {ViewerToolBar::StopMovie});
  moviePlayer()->play(m_frameDelay);
}

void WebCam::StopMovie() {
  moviePlayer()->stop();
  tbMain->setAllEnabled(true);
  TakeEntryAddress(ilHis.current());
}

void WebCam::CleanUp() {
  // The fetch keeps the letters of the address's extension ("tt.GIF"), so
  // every spelling of the names goes.
  static const QStringList kNames{QStringLiteral("ovm.bmp"), QStringLiteral("tt.jpg"),
                                  QStringLiteral("tt.gif"), QStringLiteral("tt.bmp")};
  const QDir dir(programdir::path());
  // The directory is listed and compared without regard to case, because on a case-sensitive file
  // system removing "tt.gif" would miss "tt.GIF".
  const QStringList present = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString& name : kNames)
    for (const QString& file : present)
      if (file.compare(name, Qt::CaseInsensitive) == 0) QFile::remove(dir.filePath(file));
}
