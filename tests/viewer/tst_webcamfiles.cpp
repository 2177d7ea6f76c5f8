/*
 * Drives a WebCam widget through its toolbar commands and checks what reaches the history, the
 * view, the label, the signals and the files on disk. Queued answers in ScriptedDialogs stand in
 * for the user, so a test queues a file name first and then runs the command that asks for it.
 * Pictures open and save before the command returns, while movie work ends later with
 * MovieFinished and has to be waited for in the event loop. Every test and data row gets a new
 * WebCam and new dialogs, but the temporary folder is shared by the whole run.
 */
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QProgressBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "TestPictures.h"
#include "common/AtomicSave.h"
#include "common/ProgramDir.h"
#include "display/ImageView.h"
#include "support/FailingDisk.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHttpServer.h"
#include "support/ViewerParts.h"
#include "viewer/HistoryKey.h"
#include "viewer/ImageFiles.h"
#include "viewer/MovieFormat.h"
#include "viewer/MovieProgressWindow.h"
#include "viewer/PicLabel.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

namespace {

using TB = ViewerToolBar;

}  // namespace

// Qt Test runs the private slots as tests and takes the rows of a test from the slot of the same
// name ending in _data. The helpers above the slots are plain methods, so they are not run by
// themselves.
class TestWebCamFiles : public QObject {
  Q_OBJECT

  std::unique_ptr<WebCam> cam;
  // Members are destroyed in reverse order, which would take the dialogs before the camera;
  // cleanup() resets both by hand to get the opposite order.
  std::unique_ptr<ScriptedDialogs> dialogs;
  // Lives as long as the test object, so files stay from one test to the next. Names such as
  // p0.bmp are simply written over, but a test that expects a file to be absent needs a name no
  // earlier test or row has used.
  QTemporaryDir dir;
  // Holds only the second argument of ImageChange, behind the signal's name; init() empties it.
  QStringList events;

  QString path(const QString& name) const { return dir.filePath(name); }
  QString label() const { return viewerparts::lblPic(*cam)->text(); }
  QList<int> enabledButtons() const {
    QList<int> out;
    // Button ids start at 1 and may have gaps, so a null button is skipped before its state is
    // asked for.
    for (int i = 1; i <= TB::Count; ++i)
      if (viewerparts::tbMain(*cam)->button(i) && viewerparts::tbMain(*cam)->isButtonEnabled(i))
        out << i;
    return out;
  }
  // The ids expected from enabledButtons() when neither a movie load nor playback holds the
  // toolbar. Update it when a button is added or its resting state changes.
  const QList<int> all{1, 2, 4, 5, 6, 7, 9, 10, 12, 13, 15};

  // Opens picture files through the Open button, as the user does.
  void openPictures(int count, int width = 32, int height = 24) {
    // Numbering restarts at 0 on each call, so a second openPictures(1) rewrites and reopens
    // p0.bmp. File i holds testPicture(i), which lets a test tell from the view which entry is
    // shown.
    for (int i = 0; i < count; ++i) {
      const QString file = path(QStringLiteral("p%1.bmp").arg(i));
      imagefiles::writeFile(file, bitmapOf(testPicture(i, width, height)));
      dialogs->files.enqueue(file);
      cam->runToolBarCommand(TB::Open);
    }
  }
  void runMovieCommand(int button, const QString& file) {
    // The spy has to exist before the command runs, because it records only signals sent after it
    // was connected.
    QSignalSpy finished(cam.get(), &WebCam::MovieFinished);
    dialogs->files.enqueue(file);
    // Item 2 of the Open and Save menus is the movie, item 1 the picture. Without an item the
    // button acts on a picture.
    cam->runToolBarCommand(button, 2);
    // wait() counts only signals that arrive during the call, so this relies on the movie
    // finishing from the event loop and not inside the command. On a timeout QVERIFY leaves just
    // this helper: the test is marked as failed, but its remaining lines still run.
    QVERIFY(finished.wait(20000));
  }
  // Starts the load as a host program would, by a direct call, so no file dialog is opened and
  // dialogs->calls stays free for messages.
  void loadMovie(const QString& file) {
    QSignalSpy finished(cam.get(), &WebCam::MovieFinished);
    cam->LoadMovie(file);
    QVERIFY(finished.wait(20000));
  }

 private Q_SLOTS:
  // Runs before every data row too, not just once per test function.
  void init() {
    // The dialogs are set up before the camera exists and, in cleanup(), outlive it.
    dialogs = std::make_unique<ScriptedDialogs>();
    cam = std::make_unique<WebCam>();
    events.clear();
    connect(cam.get(), &WebCam::ImageChange, this,
            [this](const QString&, const QString& u) { events << "ImageChange " + u; });
  }
  void cleanup() {
    cam.reset();
    dialogs.reset();
  }

  void openImageAddsToTheHistory() {
    cam->setUrl("cam.example/a.jpg");
    // With no file name queued, the scripted dialog answers as if the user had cancelled.
    cam->runToolBarCommand(TB::Open);  // cancelled
    QCOMPARE(dialogs->calls.last().filter,
             "Image Files (*.bmp,*.jpg,*.jpeg,*.gif,*.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.png|");
    QCOMPARE(cam->history().count(), 0);
    openPictures(1);
    cam->runToolBarCommand(TB::Open, 1);  // the menu's "Image", cancelled
    // One call for the first cancel, one for the opened picture and one for the menu's cancel make
    // three.
    QCOMPARE(dialogs->calls.size(), 3);
    openPictures(1);  // the same file again
    QCOMPARE(cam->history().count(), 2);
    // Opening one file twice must give two entries, so the keys have to differ although both carry
    // the same empty address.
    QVERIFY(cam->history().key(1) != cam->history().key(2));
    // An opened file has an address that is present but empty. Movie frames differ: their whole
    // key is empty, which matters when playback stops.
    QVERIFY(historykey::hasAddress(cam->history().key(2)));
    QCOMPARE(historykey::address(cam->history().key(2)), QString());
    QCOMPARE(cam->history().current(), 2);
    QCOMPARE(label(), "Image 2");
    QCOMPARE(viewerparts::imgMain(*cam)->Picture(), testPicture(0, 32, 24));
    // Opening a file leaves the camera's own address alone and sends no ImageChange.
    QCOMPARE(cam->Url(), "cam.example/a.jpg");
    QVERIFY(events.isEmpty());
  }

  void openImageIgnoresWhatIsNoPicture() {
    openPictures(1);
    imagefiles::writeFile(path("bad.jpg"), "no picture here");
    // One file exists but does not decode, the other does not exist. Each Open takes one name from
    // the queue, and both must leave history and view untouched without a message.
    dialogs->files << path("bad.jpg") << path("missing.gif");
    cam->runToolBarCommand(TB::Open);
    cam->runToolBarCommand(TB::Open);
    QCOMPARE(cam->history().count(), 1);
    QCOMPARE(viewerparts::imgMain(*cam)->Picture(), testPicture(0, 32, 24));
    QVERIFY(dialogs->messages().isEmpty());
  }

  // The view shows a fetched picture decoded at its own size; saving and
  // copying take the picture at the size it came in.
  void saveAndCopyTakeTheWholePicture() {
    const QImage big = testPicture(3, 1600, 1200);
    QVERIFY(cam->AddFetchedPicture(bitmapOf(big), QStringLiteral("cam.example/big.bmp")));
    auto* view = cam->findChild<ImageView*>(QStringLiteral("imgMain"));
    QVERIFY(view);
    // Shows that the view really holds a reduced picture; otherwise the checks below could pass by
    // saving what the view shows.
    QVERIFY(view->Picture().width() < 1600);
    dialogs->files << path("big.bmp");
    cam->runToolBarCommand(TB::Save);
    // A bitmap loses nothing, so the saved file can be compared pixel by pixel with the source.
    QCOMPARE(imagefiles::decode(readAll(path("big.bmp"))), big);
    viewerparts::actCopyPicture(*cam)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(1600, 1200));
  }

  void saveImageByTheNamesEnding_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("signature");
    QTest::newRow("JPG in capitals") << "s.JPG" << QByteArray("\xFF\xD8");
    QTest::newRow("gif") << "s.gif" << QByteArray("GIF8");
    QTest::newRow("bmp") << "s.bmp" << QByteArray("BM");
    // Only the endings .jpg and .gif, in either case for JPG, select those formats here; .jpeg
    // falls through to a bitmap although the name is kept.
    QTest::newRow("jpeg gets a bitmap") << "s.jpeg" << QByteArray("BM");
  }
  void saveImageByTheNamesEnding() {
    QFETCH(QString, name);
    QFETCH(QByteArray, signature);
    cam->runToolBarCommand(TB::Save);  // nothing shown: no dialog
    QVERIFY(dialogs->calls.isEmpty());
    openPictures(1, 40, 30);
    dialogs->files << path(name);
    cam->runToolBarCommand(TB::Save);
    QCOMPARE(dialogs->calls.last().kind, "save");
    QCOMPARE(dialogs->calls.last().filter,
             "Bitmap (*.bmp)|*.bmp|GIF (*.gif)|*.gif|JPEG (*.jpg)|*.jpg|");
    const QByteArray saved = readAll(path(name));
    QVERIFY(saved.startsWith(signature));
    // Only the size is compared, since JPEG and GIF need not give back the same pixels.
    QCOMPARE(imagefiles::decode(saved).size(), QSize(40, 30));
  }

  // Save As proposes the picture's own format and a name with its time; a
  // JPEG kept as JPEG is written byte for byte.
  void saveProposesThePicturesOwnFormat() {
    const QByteArray jpeg = imagefiles::encodeJpeg(testPicture(3, 40, 30));
    imagefiles::writeFile(path("in.jpg"), jpeg);
    dialogs->files << path("in.jpg") << path("out.jpg");
    cam->runToolBarCommand(TB::Open);
    cam->runToolBarCommand(TB::Save);
    QCOMPARE(dialogs->proposals.size(), 1);
    // Filter indexes count from 0 in the order of the filter string: 0 is Bitmap, 1 is GIF and 2
    // is JPEG.
    QCOMPARE(dialogs->proposals[0].filterIndex, 2);
    QVERIFY2(QRegularExpression("^Ovisto \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.jpg$")
                 .match(dialogs->proposals[0].name)
                 .hasMatch(),
             qPrintable(dialogs->proposals[0].name));
    // Equal bytes prove that the JPEG was not decoded and encoded again, which could lose quality.
    QCOMPARE(readAll(path("out.jpg")), jpeg);
    openPictures(1);  // a bitmap: proposed as one
    dialogs->files << path("out.bmp");
    cam->runToolBarCommand(TB::Save);
    QCOMPARE(dialogs->proposals.value(1).filterIndex, 0);
    QVERIFY(dialogs->proposals.value(1).name.endsWith(".bmp"));
  }

  void failedSaveImageKeepsTheOldFileAndSaysWhy_data() {
    QTest::addColumn<FailingDisk::Kind>("disk");
    QTest::addColumn<QString>("name");
    // Crosses every kind of disk fault with the three formats, because each format has to survive
    // a failed write.
    for (const auto& [kind, row] : FailingDisk::kinds())
      for (const char* name : {"s.bmp", "s.gif", "s.jpg"})
        QTest::addRow("%s, %s", row, name) << kind << QString::fromLatin1(name);
  }
  void failedSaveImageKeepsTheOldFileAndSaysWhy() {
    QFETCH(FailingDisk::Kind, disk);
    QFETCH(QString, name);
    FailingDisk failing(disk);
    // Some kinds of fault may not be available on the machine; the row is then skipped with the
    // reason instead of failing.
    if (!failing.whyNot().isEmpty()) QSKIP(qPrintable(failing.whyNot()));
    openPictures(1, 40, 30);
    const QString file = programdir::file(name);
    const QByteArray old = "an older picture";
    // The older picture must be written before startFailing(), while the disk still takes data.
    QVERIFY(imagefiles::writeFile(file, old));
    QVERIFY(failing.startFailing());
    dialogs->files << file;
    cam->runToolBarCommand(TB::Save);
    QCOMPARE(readAll(file), old);
    // A failed save must not leave a half-written helper file beside the old one.
    QCOMPARE(FailingDisk::leftOvers(), QStringList());
    const ScriptedDialogs::Call told = dialogs->calls.last();
    QCOMPARE(told.text, QStringLiteral("Could not save %1: No space left on device.").arg(file));
    QCOMPARE(told.title, QStringLiteral("Save Image"));
    QCOMPARE(told.icon, Dialogs::Icon::Critical);
    // Once the disk works again the same save must succeed and replace the old file, so the
    // failure may leave no lasting state in the camera.
    failing.stopFailing();
    dialogs->files << file;
    cam->runToolBarCommand(TB::Save);
    QCOMPARE(imagefiles::decode(readAll(file)).size(), QSize(40, 30));
  }

  void failedSaveMovieKeepsTheOldFilesAndSaysWhy_data() {
    QTest::addColumn<FailingDisk::Kind>("disk");
    QTest::addColumn<QString>("failing");  // the file whose save fails first
    // Empty makes every write fail; a name limits the fault to that file.
    QTest::addColumn<QString>("onlyName");
    // Saving a movie writes ovm.jpg before the movie itself. When all writes fail, the message
    // therefore names ovm.jpg, and m.ovm is never reached.
    for (const auto& [kind, row] : FailingDisk::kinds())
      QTest::addRow("%s", row) << kind << "ovm.jpg" << QString();
    // Lets ovm.jpg through and fails the later write of m.ovm, so the message has to name the
    // movie this time.
    QTest::newRow("injected fault, movie only") << FailingDisk::Kind::Injected << "m.ovm"
                                                << "m.ovm";
  }
  void failedSaveMovieKeepsTheOldFilesAndSaysWhy() {
    QFETCH(FailingDisk::Kind, disk);
    QFETCH(QString, failing);
    QFETCH(QString, onlyName);
    FailingDisk failingDisk(disk);
    if (!failingDisk.whyNot().isEmpty()) QSKIP(qPrintable(failingDisk.whyNot()));
    openPictures(3);
    const QString movie = programdir::file(QStringLiteral("m.ovm"));
    const QString frame = programdir::file(QStringLiteral("ovm.jpg"));
    QVERIFY(imagefiles::writeFile(movie, "an older movie"));
    QVERIFY(imagefiles::writeFile(frame, "an older frame"));
    QVERIFY(failingDisk.startFailing(onlyName));
    // MovieFinished is expected after a failed save as well; without it the helper would time out.
    runMovieCommand(TB::Save, movie);
    QCOMPARE(readAll(movie), QByteArray("an older movie"));
    // In the movie-only row ovm.jpg is written successfully, so its old content is not expected to
    // remain.
    if (onlyName.isEmpty()) QCOMPARE(readAll(frame), QByteArray("an older frame"));
    QCOMPARE(FailingDisk::leftOvers(), QStringList());
    QVERIFY(!cam->findChild<MovieProgressWindow*>(QStringLiteral("frmMovie")));
    const ScriptedDialogs::Call told = dialogs->calls.last();
    QCOMPARE(told.text, QStringLiteral("Could not save %1: No space left on device.")
                            .arg(programdir::file(failing)));
    QCOMPARE(told.title, QStringLiteral("Save Movie"));
    QCOMPARE(told.icon, Dialogs::Icon::Critical);
  }

  void openImageTakesJpegAndPngNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("jpeg") << "p.jpeg" << QByteArray("JPEG");
    QTest::newRow("png") << "p.png" << QByteArray("PNG");
  }
  void openImageTakesJpegAndPngNames() {
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QVERIFY(testPicture(3, 20, 10).save(path(name), format.constData()));
    dialogs->files << path(name);
    cam->runToolBarCommand(TB::Open);
    QCOMPARE(cam->history().count(), 1);
    QCOMPARE(viewerparts::imgMain(*cam)->Picture().size(), QSize(20, 10));
  }

  // Rows run in the order given, and they share one folder. Those that type "snap1" and expect an
  // added extension must come before "no filter known", which really creates a file called snap1.
  void saveAddsTheChosenTypesExtension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QByteArray>("signature");
    QTest::newRow("GIF") << "snap1" << 1 << "snap1.gif" << QByteArray("GIF8");
    QTest::newRow("JPEG") << "snap1" << 2 << "snap1.jpg" << QByteArray("\xFF\xD8");
    QTest::newRow("Bitmap") << "snap1" << 0 << "snap1.bmp" << QByteArray("BM");
    // The dot already typed is used and not doubled: "snap1." with GIF chosen becomes "snap1.gif",
    // not "snap1..gif".
    QTest::newRow("a trailing dot") << "snap1." << 1 << "snap1.gif" << QByteArray("GIF8");
    // A name with an extension keeps it, and its ending picks the format.
    QTest::newRow("png name, GIF chosen") << "snap1.png" << 1 << "snap1.png" << QByteArray("BM");
    QTest::newRow("jpg name, GIF chosen")
        << "snap1.jpg" << 1 << "snap1.jpg" << QByteArray("\xFF\xD8");
    // An index of -1 gives no extension to add, so the name stays bare and the content falls back
    // to a bitmap.
    QTest::newRow("no filter known") << "snap1" << -1 << "snap1" << QByteArray("BM");
    // The dot in "v1.2" belongs to the folder. Looking for an extension in the whole path would
    // take the name as complete and add nothing.
    QTest::newRow("a dotted folder") << "v1.2/snap1" << 1 << "v1.2/snap1.gif" << QByteArray("GIF8");
  }
  void saveAddsTheChosenTypesExtension() {
    QFETCH(QString, typed);
    QFETCH(int, filterIndex);
    QFETCH(QString, saved);
    QFETCH(QByteArray, signature);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("v1.2")));
    openPictures(1, 40, 30);
    dialogs->files << path(typed);
    dialogs->filterIndexes << filterIndex;
    cam->runToolBarCommand(TB::Save, 1);
    QVERIFY2(readAll(path(saved)).startsWith(signature), qPrintable(saved));
    // When an extension was added, nothing may also be written under the name as typed.
    if (saved != typed) QVERIFY(!QFileInfo::exists(path(typed)));
  }

  void saveMovieAddsItsExtension() {
    openPictures(2);
    dialogs->files.enqueue(path("clip"));
    dialogs->filterIndexes.enqueue(0);
    QSignalSpy finished(cam.get(), &WebCam::MovieFinished);
    cam->runToolBarCommand(TB::Save, 2);
    QVERIFY(finished.wait(20000));
    QVERIFY(!QFileInfo::exists(path("clip")));
    // Splitting the file back into frames shows that both pictures were written, not just that the
    // renamed file exists.
    QCOMPARE(movieformat::split(readAll(path("clip.ovm"))).size(), 2);
  }

  void saveMovieShowsProgressAndWritesFrames() {
    openPictures(10);
    QStringList captions;
    QList<int> values;
    dialogs->files.enqueue(path("ten.ovm"));
    QSignalSpy finished(cam.get(), &WebCam::MovieFinished);
    cam->runToolBarCommand(TB::Save, 2);
    QCOMPARE(dialogs->calls.last().filter, "Ovisto Movie (*.ovm)|*.ovm|");
    // The window can be found here because the command returns before the saving is done. QPointer
    // turns null if the window is deleted, so the later check accepts both a deleted and a hidden
    // window.
    QPointer<MovieProgressWindow> window =
        cam->findChild<MovieProgressWindow*>(QStringLiteral("frmMovie"));
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), "Saving Movie");
    // The bar has two steps more than there are frames: 10 + 2 = 12.
    QCOMPARE(window->pBar()->maximum(), 12);
    // Connected before the event loop runs, so the lists hold every later change but not the title
    // and value set inside the command.
    connect(window, &QWidget::windowTitleChanged, this, [&](const QString& t) { captions << t; });
    connect(window->pBar(), &QProgressBar::valueChanged, this, [&](int v) { values << v; });
    QCOMPARE(enabledButtons(), all);  // buttons keep their state while saving
    QVERIFY(finished.wait(20000));
    QCOMPARE(captions, savingCaptions(10));
    QCOMPARE(values, savingSteps(10));
    QVERIFY(!window || !window->isVisible());
    QList<QByteArray> frames;
    for (int i = 0; i < 10; ++i) frames << imagefiles::encodeJpeg(testPicture(i, 32, 24));
    // Pins the file format exactly: each picture encoded as JPEG, in history order, joined by
    // movieformat.
    QCOMPARE(readAll(path("ten.ovm")), movieformat::join(frames));
  }

  void emptyHistorySavesAnEmptyMovie() {
    // The older content makes sure that an empty history cuts the file to 0 bytes and does not
    // skip the write.
    imagefiles::writeFile(path("empty.ovm"), "an older, longer movie");
    runMovieCommand(TB::Save, path("empty.ovm"));
    QVERIFY(QFileInfo::exists(path("empty.ovm")));
    QCOMPARE(QFileInfo(path("empty.ovm")).size(), 0);
  }

  void openMovieReplacesTheHistory() {
    openPictures(3);
    runMovieCommand(TB::Save, path("three.ovm"));
    cam->runToolBarCommand(TB::Delete, 2);
    openPictures(5);
    cam->setUrl("cam.example/a.jpg");
    // Drops what the preparation recorded, so that only events caused by the load are counted.
    events.clear();
    dialogs->files.enqueue(path("three.ovm"));
    QSignalSpy finished(cam.get(), &WebCam::MovieFinished);
    cam->runToolBarCommand(TB::Open, 2);
    QCOMPARE(dialogs->calls.last().filter, "Ovisto Movie (*.ovm)|*.ovm|");
    // Read before the event loop gets control, so the load cannot have finished yet.
    QCOMPARE(enabledButtons(), QList<int>{});  // nothing reacts while it loads
    QCOMPARE(cam->findChild<MovieProgressWindow*>(QStringLiteral("frmMovie"))->windowTitle(),
             "Loading Movie...");
    QVERIFY(finished.wait(20000));
    QCOMPARE(enabledButtons(), all);
    QCOMPARE(cam->history().count(), 3);
    for (int i = 1; i <= 3; ++i) {
      // Frames from a movie carry no address at all, hence an empty key.
      QCOMPARE(cam->history().key(i), QString());
      QCOMPARE(cam->history().size(i), QSize(32, 24));
      QCOMPARE(cam->history().thumbnail(i).size(), History::kThumbnailSize);
    }
    // A loaded movie starts at its first frame, whereas opening pictures leaves the newest one
    // current.
    QCOMPARE(cam->history().current(), 1);
    QCOMPARE(label(), "Image 1");
    QCOMPARE(viewerparts::imgMain(*cam)->Picture().size(), QSize(32, 24));
    // Compared with the decoded history bytes and not with testPicture(0), because the JPEG step
    // may have changed pixels.
    QCOMPARE(viewerparts::imgMain(*cam)->Picture(), imagefiles::decode(cam->history().bytes(1)));
    QCOMPARE(cam->Url(), "cam.example/a.jpg");
    QVERIFY(events.isEmpty());
    QVERIFY(!cam->findChild<MovieProgressWindow*>(QStringLiteral("frmMovie")));
  }

  // Frames before a fault stay, the view stays cleared, and the label and
  // position keep what they were; no message.
  void badMoviesLeaveTheViewerUsable_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("frames");
    const QByteArray j = imagefiles::encodeJpeg(testPicture(1));
    QTest::newRow("0-byte file") << QByteArray() << 0;
    // The second part begins like a JPEG but cannot be decoded, so just the one good frame before
    // it is kept.
    QTest::newRow("garbage frame") << j + movieformat::kDelimiter + "\xFF\xD8zz" << 1;
    QTest::newRow("not a movie") << QByteArray("plain text") << 0;
  }
  void badMoviesLeaveTheViewerUsable() {
    QFETCH(QByteArray, content);
    QFETCH(int, frames);
    openPictures(2);
    imagefiles::writeFile(path("bad.ovm"), content);
    runMovieCommand(TB::Open, path("bad.ovm"));
    QCOMPARE(cam->history().count(), frames);
    QVERIFY(viewerparts::imgMain(*cam)->Picture().isNull());
    QCOMPARE(label(), "Image 2");
    // The position stays at 2 although the history now holds 0 or 1 entries. Code that reads the
    // current entry has to cope with a position past the end.
    QCOMPARE(cam->history().current(), 2);
    QCOMPARE(enabledButtons(), all);
    QVERIFY(dialogs->messages().isEmpty());
    openPictures(1);  // still usable
    // Adding a picture must work from that state: after the garbage row 1 + 1 = 2 entries, after
    // the others 0 + 1 = 1.
    QCOMPARE(cam->history().count(), frames + 1);
  }

  void unreadableMovieFromTheHost() {
    openPictures(1);
    loadMovie(path("missing.ovm"));
    // The old history is dropped even when the movie cannot be read, and MovieFinished still
    // arrives, as loadMovie() waits for it.
    QCOMPARE(cam->history().count(), 0);
    QVERIFY(dialogs->messages().isEmpty());
    QCOMPARE(enabledButtons(), all);
  }

  void movieTooLargeSaysOutOfMemory() {
    const QString huge = path("huge.ovm");
    // makeHugeFile() gives a reason when it cannot create the file and an empty string on success.
    if (const QString why = makeHugeFile(huge); !why.isEmpty()) QSKIP(qPrintable(why));
    loadMovie(huge);
    QCOMPARE(dialogs->calls.size(), 1);
    QCOMPARE(dialogs->calls[0].text, "Out of memory");
    QCOMPARE(dialogs->calls[0].title, "Error");
    QCOMPARE(dialogs->calls[0].icon, Dialogs::Icon::Critical);
    // Removed at once, since the shared folder would otherwise keep it until the end of the run.
    QFile::remove(huge);
  }

  void playOnAnEmptyHistoryEnablesEverything() {
    cam->runToolBarCommand(TB::ToggleView);
    cam->runToolBarCommand(TB::ToggleView);
    cam->runToolBarCommand(TB::PlayMovie);
    QCOMPARE(enabledButtons(), all);
    const auto* frames = cam->findChild<QTimer*>(QStringLiteral("tmrPlay"));
    // The timer may not have been created yet, which counts as not playing.
    QVERIFY(!frames || !frames->isActive());
  }

  void playSpeeds_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("ms");
    // Item 0 stands for the button itself, run without a menu item; it plays at the same 1000 ms
    // as Slow.
    QTest::newRow("button") << 0 << 1000;
    QTest::newRow("Fast") << 1 << 200;
    QTest::newRow("Normal") << 2 << 500;
    QTest::newRow("Slow") << 3 << 1000;
  }
  void playSpeeds() {
    QFETCH(int, item);
    QFETCH(int, ms);
    openPictures(2);
    if (item == 0)
      cam->runToolBarCommand(TB::PlayMovie);
    else
      cam->runToolBarCommand(TB::PlayMovie, item);
    QVERIFY(viewerparts::tmrPlay(*cam)->isActive());
    QCOMPARE(viewerparts::tmrPlay(*cam)->interval(), ms);
  }

  void playLoopsUntilStopMovie() {
    openPictures(3);
    QCOMPARE(historykey::address(cam->history().key(1)), QString());
    cam->setUrl("cam.example/a.jpg");
    QCOMPARE(cam->history().current(), 3);
    // Playback jumps from entry 3 to entry 1 at once, without waiting for the first tick.
    cam->runToolBarCommand(TB::PlayMovie, 1);
    QCOMPARE(enabledButtons(), QList<int>{TB::StopMovie});
    QCOMPARE(label(), "Image 1");
    QCOMPARE(cam->history().current(), 1);
    QCOMPARE(viewerparts::imgMain(*cam)->Picture(), testPicture(0, 32, 24));
    QVERIFY(viewerparts::elapse(viewerparts::tmrPlay(*cam)));
    QVERIFY(viewerparts::elapse(viewerparts::tmrPlay(*cam)));
    // Three ticks after entry 1 show 2, 3 and then 1 again, which proves the loop; the fourth
    // moves on to 2.
    QVERIFY(viewerparts::elapse(viewerparts::tmrPlay(*cam)));
    QCOMPARE(label(), "Image 1");
    QVERIFY(viewerparts::elapse(viewerparts::tmrPlay(*cam)));
    QCOMPARE(label(), "Image 2");
    QCOMPARE(viewerparts::imgMain(*cam)->Picture(), testPicture(1, 32, 24));
    QVERIFY(events.isEmpty());
    QCOMPARE(cam->Url(), "cam.example/a.jpg");
    // Stop Movie keeps the picture and label, and takes the entry's address
    // (an opened file has an empty one).
    cam->runToolBarCommand(TB::StopMovie);
    QVERIFY(!viewerparts::tmrPlay(*cam)->isActive());
    QCOMPARE(enabledButtons(), all);
    QCOMPARE(label(), "Image 2");
    QCOMPARE(viewerparts::imgMain(*cam)->Picture(), testPicture(1, 32, 24));
    QCOMPARE(events, QStringList{"ImageChange http://"});
    QCOMPARE(cam->Url(), QString());
  }

  void playRunsOnItsTimer() {
    openPictures(2);
    cam->runToolBarCommand(TB::PlayMovie, 1);
    // Uses the real timer at 200 ms per picture, where the test above steps it by hand.
    QTRY_COMPARE(label(), "Image 2");
    QTRY_COMPARE(label(), "Image 1");  // and round again
    cam->runToolBarCommand(TB::StopMovie);
  }

  void stopMovieAfterAMovieFrameLeavesUrl() {
    openPictures(2);
    runMovieCommand(TB::Save, path("two.ovm"));
    loadMovie(path("two.ovm"));
    cam->setUrl("cam.example/a.jpg");
    events.clear();
    cam->runToolBarCommand(TB::PlayMovie);
    cam->runToolBarCommand(TB::StopMovie);
    // A movie frame has no address to take over, so stopping keeps the old one and sends nothing.
    // An opened file, with its empty address, would have cleared it.
    QCOMPARE(cam->Url(), "cam.example/a.jpg");
    QVERIFY(events.isEmpty());
  }

  // The loader writes no temporary file: a fetch running meanwhile keeps its
  // tt.jpg and its picture.
  void movieLoadDuringAFetch() {
    openPictures(3);
    runMovieCommand(TB::Save, path("three.ovm"));
    TestHttpServer server;
    const QByteArray body = imagefiles::encodeJpeg(testPicture(7, 50, 40));
    const QByteArray reply = TestHttpServer::response(200, body);
    // Holds back the last 100 bytes for 400 ms, so that the movie load starts while the fetch is
    // still incomplete.
    server.enqueue({TestHttpServer::send(reply.left(reply.size() - 100)),
                    TestHttpServer::delay(400), TestHttpServer::send(reply.right(100)),
                    TestHttpServer::close()});
    QSignalSpy done(cam.get(), &WebCam::Done);
    QSignalSpy loaded(cam.get(), &WebCam::MovieFinished);
    cam->setUrl(server.hostPort() + "/cam.jpg");
    cam->Refresh();
    // Waits until the fetch is visibly under way before the load begins.
    QTRY_VERIFY(viewerparts::lbl(*cam)->Tag().startsWith("  Getting Image"));
    cam->LoadMovie(path("three.ovm"));
    QVERIFY(loaded.wait(20000));
    // Done may already have come while the line above waited for the movie, so the count is
    // polled; wait() would look for a further signal.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    QCOMPARE(readAll(programdir::file("tt.jpg")), body);
    // Three movie frames plus the fetched picture: the load replaced the old entries, and the
    // fetch then added its own at the end.
    QCOMPARE(cam->history().count(), 4);
    QCOMPARE(cam->history().bytes(4), body);
  }

  void longMovieThenAFetchDropsOnlyTheOldest() {
    QList<QByteArray> frames;
    for (int i = 0; i < 60; ++i) frames << imagefiles::encodeJpeg(testPicture(i, 8, 8));
    imagefiles::writeFile(path("sixty.ovm"), movieformat::join(frames));
    loadMovie(path("sixty.ovm"));
    QCOMPARE(cam->history().count(), 60);
    TestHttpServer server;
    server.enqueue(TestHttpServer::chunked(
        TestHttpServer::response(200, imagefiles::encodeJpeg(testPicture(99))), {}));
    QSignalSpy done(cam.get(), &WebCam::Done);
    cam->setUrl(server.hostPort() + "/cam.jpg");
    cam->Refresh();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    // The fetched picture is the 61st, so one entry has to go. The count stays at 60, and the old
    // second frame, frames[1], moves to position 1.
    QCOMPARE(cam->history().count(), 60);
    QCOMPARE(cam->history().bytes(1), frames[1]);
  }

  void cleanUpRemovesTheTemporaryPictures() {
    // The upper-case names are separate files where the file system respects case, so they are
    // listed besides tt.gif and tt.jpg.
    const QStringList gone{"ovm.bmp", "tt.jpg", "tt.gif", "tt.bmp", "tt.GIF", "tt.JPG"};
    const QStringList kept{"ovm.jpg", "list.dat", "tt.png"};
    // Every file is created first, so that a missing one later is really the work of CleanUp().
    for (const QString& name : gone + kept) imagefiles::writeFile(programdir::file(name), "x");
    cam->CleanUp();
    for (const QString& name : gone)
      QVERIFY2(!QFile::exists(programdir::file(name)), qPrintable(name));
    for (const QString& name : kept)
      QVERIFY2(QFile::exists(programdir::file(name)), qPrintable(name));
    cam->CleanUp();  // nothing left to delete: no failure
  }
};

QTEST_MAIN(TestWebCamFiles)
#include "tst_webcamfiles.moc"
