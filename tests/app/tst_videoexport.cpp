/*
 * Exports real videos through the menus and inspects the results with ffprobe. One path starts
 * from a movie file that the test writes first, the other from pictures put into the viewer's
 * history; both end in the same export window. File dialogs are answered from a prepared queue, so
 * the order of the queued names has to match the order in which the program asks. Reading and
 * exporting finish later, hence the waits with time limits.
 */
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "common/ProgramDir.h"
#include "support/Ffprobe.h"
#include "support/MainWindowTest.h"
#include "support/PictureFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/ViewerParts.h"
#include "viewer/MovieFormat.h"
#include "viewer/MovieProgressWindow.h"
#include "viewer/MovieWriter.h"
#include "viewer/ViewerToolBar.h"

using ffprobe::Probe;
using picturefiles::jpeg;

namespace {

// A movie file as the viewer's Save Movie writes it.
bool writeMovie(const QString& path, const QList<QByteArray>& pictures) {
  // The spy is attached before start so that the signal cannot be missed. The result is true only
  // if finished arrives within 30 seconds and its first argument is true.
  MovieWriter writer;
  QSignalSpy done(&writer, &MovieWriter::finished);
  writer.start(path, pictures);
  return done.wait(30000) && done.value(0).value(0).toBool();
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Null while no export window exists, which the tests use both to wait for it and to show that
// none was opened.
QDialog* exportWindow(const MainWindow& window) {
  return window.findChild<QDialog*>(QStringLiteral("frmExportVideo"));
}

// Clicks Export in the window and waits for the outcome on its status line.
QString exportTo(QDialog* exporter) {
  // Any text on the status line counts as the outcome, so it must be empty beforehand or the text
  // of an earlier export could be returned. A timeout gives an empty string, which then fails the
  // caller's comparison.
  exporter->findChild<QPushButton*>(QStringLiteral("cmdExport"))->click();
  auto* status = exporter->findChild<QLabel*>(QStringLiteral("lblExportStatus"));
  if (!QTest::qWaitFor([&] { return !status->text().isEmpty(); }, 60000)) return {};
  return status->text();
}

}  // namespace

// Video export of the viewer's history and of movie files, through the menus.
class TestVideoExport : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  QString path(const QString& name) const { return m_dir.filePath(name); }
  // Hidden files are listed too, so a leftover partial file with a hidden name would be noticed.
  QStringList files() const {
    return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

 private Q_SLOTS:
  // The temporary folder is shared by all tests of the class. It is emptied each time because some
  // tests compare its complete list of files.
  void init() {
    QDir(programdir::path()).removeRecursively();
    for (const QString& name : files()) QFile::remove(path(name));
  }

  // A movie the program wrote becomes a video: every frame, at the first
  // frame's size (one of another size is letterboxed).
  void movieFileBecomesVideo_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec");
    QTest::newRow("mp4") << "movie.mp4"
                         << "h264";
    QTest::newRow("gif") << "movie.gif"
                         << "gif";
  }
  void movieFileBecomesVideo() {
    QFETCH(QString, name);
    QFETCH(QString, codec);
    QList<QByteArray> pictures;
    // Six pictures of 96 by 64, except the third, which is only 48 wide.
    for (int i = 0; i < 6; ++i) pictures << jpeg(i == 2 ? 48 : 96, 64, i);
    const QString movie = path(QStringLiteral("harbour.ovm"));
    QVERIFY(writeMovie(movie, pictures));
    const QByteArray written = readAll(movie);

    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    ScriptedDialogs dialogs;
    // Two answers, used in order: first the movie to open, then the name to save the video under.
    dialogs.files << movie << path(name);
    menuAction(*window, "mnuOptExportMovie")->trigger();
    // Reading the movie shows its progress, gone once the export window opens.
    QPointer<MovieProgressWindow> reading =
        window->findChild<MovieProgressWindow*>(QStringLiteral("frmMovie"));
    QVERIFY(reading && reading->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(exportWindow(*window), 30000);
    // The guarded pointer turns null only when the window is destroyed; hiding it would not be
    // enough.
    QVERIFY(!reading);
    QDialog* exporter = exportWindow(*window);
    QCOMPARE(exporter->findChild<QLabel*>(QStringLiteral("lblExportWhat"))->text(),
             QStringLiteral("6 pictures from %1").arg(QDir::toNativeSeparators(movie)));
    // Movie frames have no times: no speed-up, no time stamp.
    QVERIFY(!exporter->findChild<QWidget*>(QStringLiteral("txtSpeedUp"))->isVisible());
    QVERIFY(!exporter->findChild<QWidget*>(QStringLiteral("chkStamp"))->isVisible());
    QCOMPARE(exportTo(exporter), QStringLiteral("Exported 6 frames to %1").arg(path(name)));
    const Probe p = ffprobe::probe(path(name));
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QCOMPARE(p.codec, codec);
    // The size follows the first picture, and the count of six shows that the narrow third one was
    // not dropped.
    QCOMPARE(p.width, 96);
    QCOMPARE(p.height, 64);
    QCOMPARE(p.frames, 6);
    // The movie itself is not touched.
    QCOMPARE(readAll(movie), written);
  }

  // A file that is no movie, or one whose frame is damaged: a clear message,
  // no export offered, no file written.
  void damagedMovieIsRefused_data() {
    QTest::addColumn<bool>("fromWriter");
    QTest::newRow("not a movie") << false;
    QTest::newRow("first frame damaged") << true;
  }
  void damagedMovieIsRefused() {
    QFETCH(bool, fromWriter);
    const QString movie = path(QStringLiteral("damaged.ovm"));
    if (fromWriter) {
      QVERIFY(writeMovie(movie, {jpeg(64, 48, 1), jpeg(64, 48, 2), jpeg(64, 48, 3)}));
      QByteArray bytes = readAll(movie);
      // Everything of the first frame after its start-of-image marker.
      const qsizetype first = movieformat::split(bytes).value(0).size();
      // Guards the next step: with two bytes or fewer there would be nothing left to overwrite.
      QVERIFY(first > 2);
      // Zeroes the frame but keeps its length, so the frames behind it stay where they were. The
      // first two bytes remain, and so the frame still starts like a JPEG.
      bytes.replace(2, first - 2, QByteArray(first - 2, '\0'));
      picturefiles::put(movie, bytes);
    } else {
      picturefiles::put(movie, "This is a shopping list, not a movie.\n");
    }
    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    ScriptedDialogs dialogs;
    // Only the movie is queued. No save name is needed, as the refusal comes before an export is
    // offered.
    dialogs.files << movie;
    menuAction(*window, "mnuOptExportMovie")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages().size(), 1, 30000);
    QCOMPARE(dialogs.messages()[0],
             QStringLiteral("Cannot export %1: it is not a movie file, or it is damaged.")
                 .arg(QDir::toNativeSeparators(movie)));
    QVERIFY(!exportWindow(*window));
    // Only the input is left, so the refusal wrote nothing beside it.
    QCOMPARE(files(), QStringList({QStringLiteral("damaged.ovm")}));
  }

  // The history, from the Save button's menu: its pictures in order, and
  // Cancel leaves no file.
  void historyBecomesVideo() {
    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    ScriptedDialogs dialogs;
    auto* save =
        viewerparts::tbMain(*window->cam())->findChild<QToolButton*>(QStringLiteral("tbSave"));
    QVERIFY(save && save->menu());
    auto* video = save->menu()->findChild<QAction*>(QStringLiteral("mnuSaveVideo"));
    QVERIFY(video);

    // The message is checked right after the trigger, so an empty history is refused at once and
    // not by a worker later.
    video->trigger();  // an empty history
    QCOMPARE(dialogs.messages(),
             QStringList(QStringLiteral("The history holds no pictures to export.")));
    QVERIFY(!exportWindow(*window));

    for (int i = 0; i < 5; ++i) {
      const QByteArray bytes = jpeg(80, 60, i);
      QVERIFY(window->cam()->AddFetchedPicture(bytes, QStringLiteral("harbour%1.jpg").arg(i)));
    }
    video->trigger();
    QDialog* exporter = exportWindow(*window);
    QVERIFY(exporter);
    QCOMPARE(exporter->findChild<QLabel*>(QStringLiteral("lblExportWhat"))->text(),
             QStringLiteral("5 pictures from the history"));

    const QString cancelled = path(QStringLiteral("cancelled.mp4"));
    dialogs.files << cancelled;
    exporter->findChild<QPushButton*>(QStringLiteral("cmdExport"))->click();
    // Follows the export click without returning to the event loop in between, so the cancel comes
    // before any outcome could be handled there.
    exporter->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    auto* status = exporter->findChild<QLabel*>(QStringLiteral("lblExportStatus"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Export cancelled"), 60000);
    // Neither the chosen file nor a partial one may remain after the cancel.
    QCOMPARE(files(), QStringList());

    const QString out = path(QStringLiteral("history.webm"));
    dialogs.files << out;
    // Removes "Export cancelled"; exportTo would otherwise be able to take it for the outcome of
    // the second export.
    status->clear();
    QCOMPARE(exportTo(exporter), QStringLiteral("Exported 5 frames to %1").arg(out));
    const Probe p = ffprobe::probe(out);
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    // Only the file name asked for this format: .webm gives vp9 here, as .mp4 gave h264 for the
    // movie file.
    QCOMPARE(p.codec, QStringLiteral("vp9"));
    QCOMPARE(p.width, 80);
    QCOMPARE(p.height, 60);
    QCOMPARE(p.frames, 5);
    QCOMPARE(files(), QStringList({QStringLiteral("history.webm")}));
  }
};

QTEST_MAIN(TestVideoExport)
#include "tst_videoexport.moc"
