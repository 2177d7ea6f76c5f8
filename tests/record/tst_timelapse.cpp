/*
 * Exports folders and in-memory lists of pictures to MP4, WebM and GIF, then examines the written
 * files with ffprobe or QImage. The tests share one temporary directory and check both the
 * returned Result and what is left on disk, since a failed or cancelled export must leave no
 * partial file and must not harm an older one. Where OVISTO_BINARY is defined, the program is also
 * run as a child process, to check its exit code, its messages and what remains after it is
 * killed.
 */
#include <signal.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "record/Exporter.h"
#include "record/RecordStore.h"
#include "support/Ffprobe.h"
#include "support/PictureFiles.h"
#include "support/TmpfsMount.h"

using timelapse::Error;

namespace {

using ffprobe::probe;
using ffprobe::Probe;
using picturefiles::jpeg;
using picturefiles::put;

// count pictures named 000001.jpg ... in folder.
void plainFolder(const QString& folder, int count, int width = 64, int height = 48,
                 bool noisy = false) {
  // Zero-padded to six digits, so that sorting by name gives the order of the numbers: 10 is
  // 000010.jpg and comes after 000009.jpg. The number is also the shade, which makes neighbouring
  // pictures differ.
  for (int i = 1; i <= count; ++i)
    put(folder + QStringLiteral("/%1.jpg").arg(i, 6, 10, QLatin1Char('0')),
        jpeg(width, height, i, noisy));
}

// Hidden files are listed too, so a temporary file with a leading dot cannot go unnoticed. Folders
// are left out.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

#ifdef OVISTO_BINARY
struct Run {
  // Stays -1 when the program does not finish in time, and is set to -1 when it crashes, so
  // neither can pass for a real exit code of 0 or 1.
  int exitCode = -1;
  QString err;
};
// Runs the program to its end and collects its stderr. After a timeout of 120 s it returns with
// err empty, and the QProcess destructor kills the child.
Run ovisto(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(OVISTO_BINARY), arguments);
  Run out;
  if (!process.waitForFinished(120000)) return out;
  // exitCode() has a meaning only after a normal exit.
  out.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  out.err = QString::fromLocal8Bit(process.readAllStandardError());
  return out;
}
#endif

}  // namespace

class TestTimelapse : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

 private Q_SLOTS:
  void formats_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("fps");
    QTest::newRow("mp4") << "out.mp4"
                         << "h264" << 25;
    QTest::newRow("webm") << "out.webm"
                          << "vp9" << 10;
    // The upper-case extension has to be recognised as well.
    QTest::newRow("gif") << "out.GIF"
                         << "gif" << 10;
  }
  void formats() {
    QFETCH(QString, name);
    QFETCH(QString, codec);
    QFETCH(int, fps);
    const QString in = path("formats");
    plainFolder(in, 20);
    const QString out = m_dir.filePath(name);
    timelapse::Options options;
    options.fps = fps;
    // Progress reports, flattened into done, total pairs. Only the last pair is checked, and it
    // must say that all 20 are done.
    QList<int> seen;
    const timelapse::Result result = timelapse::exportFolder(
        in, out, options, [&](int done, int total) { seen << done << total; });
    QVERIFY2(result.ok(), qPrintable(timelapse::errorText(result, in, out)));
    QCOMPARE(result.frames, 20);
    QCOMPARE(seen.mid(seen.size() - 2), QList<int>({20, 20}));
    const Probe p = probe(out);
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QCOMPARE(p.codec, codec);
    QCOMPARE(p.width, 64);
    QCOMPARE(p.height, 48);
    QCOMPARE(p.frames, 20);
    // 20 frames last 0.8 s at 25 fps and 2 s at 10 fps. The tolerance is a little more than one
    // frame at 10 fps.
    QVERIFY2(qAbs(p.duration - 20.0 / fps) < 0.11, qPrintable(QString::number(p.duration)));
    // No temporary save file may remain beside the finished one.
    QCOMPARE(entries(m_dir.path()).filter(QStringLiteral("ovisto-save")), QStringList());
  }

  void mp4StartsFast() {
    const QString in = path("fast");
    plainFolder(in, 5);
    const QString out = path("fast.mp4");
    QVERIFY(timelapse::exportFolder(in, out, {}).ok());
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The index comes before the pictures, so a player starts before the file is in.
    QVERIFY(bytes.indexOf("moov") >= 0);
    QVERIFY(bytes.indexOf("moov") < bytes.indexOf("mdat"));
    QProcess ffprobe;
    // Asks for the pixel format as a bare value, without section or key. yuv420p is the layout
    // that players handle most widely.
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=pix_fmt",
                   "-of", "default=noprint_wrappers=1:nokey=1", out});
    QVERIFY(ffprobe.waitForFinished(60000));
    QCOMPARE(ffprobe.readAllStandardOutput().trimmed(), QByteArray("yuv420p"));
  }

  void otherSizesAreLetterboxed() {
    const QString in = path("sizes");
    // The first and last picture are 80x60, and the video must keep that size. The others are
    // smaller both ways (30x30) or wider and lower (161x41), and still count as frames.
    put(in + QStringLiteral("/1.jpg"), jpeg(80, 60, 1));
    put(in + QStringLiteral("/2.jpg"), jpeg(30, 30, 2));
    put(in + QStringLiteral("/3.jpg"), jpeg(161, 41, 3));
    put(in + QStringLiteral("/4.jpg"), jpeg(80, 60, 4));
    const QString out = path("sizes.mp4");
    const timelapse::Result result = timelapse::exportFolder(in, out, {});
    QVERIFY(result.ok());
    const Probe p = probe(out);
    QCOMPARE(p.width, 80);
    QCOMPARE(p.height, 60);
    QCOMPARE(p.frames, 4);
  }

  void badFilesAreSkippedAndCounted() {
    const QString in = path("bad");
    plainFolder(in, 4);
    const QByteArray good = jpeg(64, 48, 9);
    // Half of a valid JPEG: it starts like a picture, so only decoding it shows the damage.
    put(in + QStringLiteral("/000005.jpg"), good.left(good.size() / 2));  // cut short
    put(in + QStringLiteral("/000006.jpg"), QByteArray());                // zero bytes
    put(in + QStringLiteral("/000007.txt"), "notes");                     // another kind
    put(in + QStringLiteral("/000008.jpg"), "not a picture at all");
    const QString out = path("bad.gif");
    const timelapse::Result result = timelapse::exportFolder(in, out, {});
    QVERIFY(result.ok());
    QCOMPARE(result.frames, 4);
    // The text file counts as skipped too: files 5, 6, 7 and 8 make 4.
    QCOMPARE(result.skipped, 4);
    QCOMPARE(probe(out).frames, 4);
  }

  // Pictures held in memory (the history, a movie's frames), with a repeat
  // from a speed-up, a picture of another size and a damaged one.
  void picturesInMemory() {
    const QDateTime start(QDate(2026, 12, 19), QTime(8, 0));
    QList<timelapse::Picture> pictures;
    // Picture 3 is only 40 wide; the video must still be 64x48.
    for (int i = 0; i < 6; ++i)
      pictures.append({QString(), start.addSecs(i), jpeg(i == 3 ? 40 : 64, 48, i)});
    const QByteArray cut = jpeg(64, 48, 7);
    pictures.append({QString(), start.addSecs(6), cut.left(cut.size() / 2)});
    // The repeat keeps the time of picture 1, so the list does not end in time order, and yet it
    // must give a frame.
    pictures.append(pictures[1]);  // shares its bytes: decoded once, written again
    const QString out = path("memory.mp4");
    const timelapse::Result result = timelapse::exportFrames(pictures, out, {});
    QVERIFY2(result.ok(), qPrintable(timelapse::errorText(result, QString(), out)));
    // 6 good pictures, a damaged one and the repeat make 8 entries: 7 written, 1 skipped.
    QCOMPARE(result.frames, 7);
    QCOMPARE(result.skipped, 1);
    const Probe p = probe(out);
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QCOMPARE(p.codec, QStringLiteral("h264"));
    QCOMPARE(p.width, 64);
    QCOMPARE(p.height, 48);
    QCOMPARE(p.frames, 7);
  }

  void speedUpSamplesByTime() {
    // A picture every 10 s for 100 s; 20 times faster at 5 frames a second is one
    // frame per 4 s of real time: 26 frames.
    const QString cam = path("cam");
    const QDateTime start(QDate(2026, 12, 19), QTime(8, 0));
    // 11 pictures, from 0 to 100 s, both ends included.
    for (int s = 0; s <= 100; s += 10)
      put(recordstore::picturePath(cam, start.addSecs(s)), jpeg(64, 48, s));
    timelapse::Options options;
    options.fps = 5;
    options.speedUp = 20;
    const QString out = path("speed.webm");
    const timelapse::Result result = timelapse::exportFolder(cam, out, options);
    QVERIFY(result.ok());
    // 100 s in steps of 4 s is 25 steps, and the frame at the start makes 26. With 11 pictures,
    // some must fill more than one frame.
    QCOMPARE(result.frames, 26);
    const Probe p = probe(out);
    QCOMPARE(p.frames, 26);
    QVERIFY(qAbs(p.duration - 26.0 / 5) < 0.3);
  }

  void timeRangeAndDayFolders() {
    const QString cam = path("range");
    const QDateTime start(QDate(2026, 12, 18), QTime(23, 59, 50));
    // The first 10 pictures, up to 23:59:59, belong to 18 December and the other 10 to the 19th.
    // Given the cam's folder, collect() has to join both days in time order.
    for (int s = 0; s < 20; ++s)  // crosses midnight into a second day folder
      put(recordstore::picturePath(cam, start.addSecs(s)), jpeg(64, 48, s));
    const timelapse::Pictures all = timelapse::collect(cam);
    QCOMPARE(all.list.size(), 20);
    QCOMPARE(all.list.first().time, start);
    QCOMPARE(all.list.last().time, start.addSecs(19));
    const timelapse::Pictures some = timelapse::collect(cam, start.addSecs(5), start.addSecs(14));
    // Both ends of the range are included: seconds 5 to 14 are 10 pictures.
    QCOMPARE(some.list.size(), 10);
    QCOMPARE(some.list.first().time, start.addSecs(5));
  }

  void timeStampIsBurnedIn() {
    const QString in = path("stamp");
    plainFolder(in, 3, 320, 240);
    timelapse::Options options;
    options.timeStamp = true;
    // GIF, because QImage can load it directly and gives its first frame. Both exports use the
    // same pictures and differ only in the timeStamp option.
    const QString plain = path("plain.gif"), stamped = path("stamped.gif");
    QVERIFY(timelapse::exportFolder(in, plain, {}).ok());
    QVERIFY(timelapse::exportFolder(in, stamped, options).ok());
    const QImage a(plain), b(stamped);
    QVERIFY(!a.isNull() && !b.isNull());
    // The bottom right corner differs, the top left does not.
    auto differs = [&](QRect r) {
      // QRect::right() and bottom() are the last pixels inside the rectangle, hence <=.
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          if (a.pixel(x, y) != b.pixel(x, y)) return true;
      return false;
    };
    // This rectangle ends exactly at the edges of the 320x240 picture: 200 + 120 and 200 + 40.
    QVERIFY(differs(QRect(200, 200, 120, 40)));
    QVERIFY(!differs(QRect(0, 0, 100, 100)));
  }

  void failures_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("out");
    QTest::addColumn<Error>("error");
    QTest::newRow("empty folder") << "empty"
                                  << "e.mp4" << Error::NoPictures;
    // The folder holds good pictures, so the extension alone can be the cause. The same goes for
    // the missing output folder in the next row.
    QTest::newRow("unknown extension") << "some"
                                       << "e.avi" << Error::UnknownExtension;
    QTest::newRow("output folder missing") << "some"
                                           << "missing/e.mp4" << Error::Unwritable;
    QTest::newRow("only damaged") << "damaged"
                                  << "e.mp4" << Error::NothingReadable;
  }
  // Runs once per row and prepares all three input folders each time. The folder "missing" is not
  // created, so writing into it has to fail.
  void failures() {
    QFETCH(QString, folder);
    QFETCH(QString, out);
    QFETCH(Error, error);
    QDir().mkpath(path("empty"));
    plainFolder(path("some"), 2);
    put(path("damaged/1.jpg"), "garbage");
    const timelapse::Result result =
        timelapse::exportFolder(m_dir.filePath(folder), m_dir.filePath(out), {});
    QCOMPARE(result.error, error);
    QVERIFY(!QFileInfo::exists(m_dir.filePath(out)));
    // The message must fit on one line.
    QVERIFY(!timelapse::errorText(result, folder, out).contains(u'\n'));
  }

  void cancelLeavesNothing() {
    const QString in = path("cancel");
    plainFolder(in, 30);
    const QString out = path("cancel.mp4");
    // Must outlive the export, which is given its address. The progress callback sets it after 10
    // of 30 pictures, when the export is well under way.
    std::atomic<bool> cancel{false};
    const timelapse::Result result = timelapse::exportFolder(
        in, out, {}, [&](int done, int) { cancel = done >= 10; }, &cancel);
    QCOMPARE(result.error, Error::Cancelled);
    QVERIFY(!QFileInfo::exists(out));
    // The input folder is called "cancel" too, but entries() lists only files, so anything found
    // here would be left by the export.
    QCOMPARE(entries(m_dir.path()).filter(QStringLiteral("cancel")), QStringList());
  }

  void oldFileStaysUntilTheNewOneIsWhole() {
    const QString in = path("replace");
    plainFolder(in, 3);
    const QString out = path("replace.mp4");
    put(out, "the old export");
    std::atomic<bool> cancel{false};
    // Cancelled at the first progress report. The result is not looked at; what counts is that the
    // old bytes are still there afterwards.
    timelapse::exportFolder(
        in, out, {}, [&](int, int) { cancel = true; }, &cancel);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("the old export"));
    f.close();
    // Now the export runs to its end, and the file at the same path must become a video of 3
    // frames.
    QVERIFY(timelapse::exportFolder(in, out, {}).ok());
    QCOMPARE(probe(out).frames, 3);
  }

  void diskFull() {
    const QString small = path("small");
    TmpfsMount mount(small, 256);
    // Where the small file system cannot be mounted, the test is skipped, not failed.
    if (!mount.available()) QSKIP(qPrintable(mount.whyNot()));
    const QString in = path("big");
    // Noise compresses badly, so these pictures make a GIF too large for the small mount.
    plainFolder(in, 4, 640, 480, true);
    const timelapse::Result result =
        timelapse::exportFolder(in, small + QStringLiteral("/big.gif"), {});
    QCOMPARE(result.error, Error::DiskFull);
    // The path in the message is the one passed to errorText(), so a made-up path is enough to
    // check the wording.
    QCOMPARE(timelapse::errorText(result, in, QStringLiteral("/x/big.gif")),
             QStringLiteral("Cannot write /x/big.gif: disk full"));
    // The unfinished file must be gone, or it would go on filling the disk.
    QCOMPARE(entries(small), QStringList());
  }

#ifdef OVISTO_BINARY
  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("written") << QStringList(
                                    {"--timelapse", "cli", "--out", "cli.mp4", "--fps", "12"})
                             << 0 << "Wrote";
    QTest::newRow("empty folder") << QStringList({"--timelapse", "empty", "--out", "x.mp4"}) << 1
                                  << "holds no pictures";
    QTest::newRow("unknown extension") << QStringList({"--timelapse", "cli", "--out", "x.mov"}) << 1
                                       << "use a name ending in .mp4, .webm or .gif";
    QTest::newRow("unwritable") << QStringList({"--timelapse", "cli", "--out", "nowhere/x.mp4"})
                                << 1 << "Cannot write";
    QTest::newRow("bad fps") << QStringList({"--timelapse", "cli", "--out", "x.mp4", "--fps", "0"})
                             << 1 << "--fps";
    QTest::newRow("bad time") << QStringList(
                                     {"--timelapse", "cli", "--out", "x.mp4", "--from", "soon"})
                              << 1 << "--from";
    QTest::newRow("no out") << QStringList({"--timelapse", "cli"}) << 1 << "--out";
  }
  // File names in a row are relative and get m_dir put in front; arguments starting with "--" or a
  // digit stay as they are. The word "soon" becomes a path as well, which is still no valid time.
  // No argument may be empty, since front() needs a character.
  void commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    QDir().mkpath(path("empty"));
    plainFolder(path("cli"), 6);
    for (QString& a : arguments)
      if (!a.startsWith(QLatin1String("--")) && !a.front().isDigit()) a = m_dir.filePath(a);
    const Run run = ovisto(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    if (exitCode == 0) {
      const Probe p = probe(path("cli.mp4"));
      QCOMPARE(p.frames, 6);
      // 6 frames at 12 fps are 0.5 s. The tolerance is less than one frame, so a missing or extra
      // frame would show.
      QVERIFY(qAbs(p.duration - 0.5) < 0.05);
    } else {
      // Trimmed first, so that the line break at the end does not count.
      QCOMPARE(run.err.trimmed().count(u'\n'), 0);  // one line
    }
  }

  void commandLineTimeRange() {
    const QString cam = path("clirange");
    const QDateTime start(QDate(2026, 12, 19), QTime(10, 0));
    for (int s = 0; s < 10; ++s)
      put(recordstore::picturePath(cam, start.addSecs(s)), jpeg(64, 48, s));
    // The times carry no zone and are meant as local time, like the picture names. Seconds 2 to 6,
    // both included, give 5 frames.
    const Run run = ovisto({"--timelapse", cam, "--out", path("range.gif"), "--from",
                            "2026-12-19T10:00:02", "--to", "2026-12-19T10:00:06"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(probe(path("range.gif")).frames, 5);
  }

  void killedExportLeavesNoFile() {
    const QString in = path("kill");
    // Enough large pictures to keep the export busy until the kill arrives.
    plainFolder(in, 200, 640, 480);
    QDir().mkpath(path("killout"));
    const QString out = path("killout/killed.mp4");
    QProcess process;
    process.start(QStringLiteral(OVISTO_BINARY), {"--timelapse", in, "--out", out, "--fps", "30"});
    // Killed once it reports progress, while frames are being written.
    QByteArray err;
    // Each read empties the buffer, so the pieces are joined before looking for the percent sign.
    // An early end of the process also stops the wait, and the next check then fails at once
    // instead of after 60 s.
    QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains('%') ||
                                 process.state() == QProcess::NotRunning,
                             60000);
    QVERIFY(process.state() == QProcess::Running);
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished(10000));
    // SIGKILL cannot be caught, so the program has no chance to tidy up. The folder must be empty
    // all the same, hidden files included.
    QCOMPARE(entries(path("killout")), QStringList());
  }
#endif
};

// Needs more than the core application object, because drawing the time stamp uses fonts.
QTEST_MAIN(TestTimelapse)
#include "tst_timelapse.moc"
