/*
 * Checks that the main window can be up with no FFmpeg library in the process, and that one export
 * then brings the libraries in. The state is read from the process's own memory map, so the order
 * inside the single test matters: the window checks come before the export.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/MainWindow.h"
#include "common/ProgramDir.h"
#include "record/Exporter.h"
#include "support/MainWindowTest.h"
#include "support/PictureFiles.h"

namespace {

// Whether a library of this soname prefix is mapped into this process now.
bool mapped(const char* soname) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) qFatal("cannot read /proc/self/maps");
  // Matches plain bytes anywhere in the map; the callers' leading slash ties the match to the
  // start of a file name.
  return maps.readAll().contains(soname);
}

}  // namespace

// This program links as ovisto does: FFmpeg comes in with the first export, not with the window.
class TestFfmpegOnFirstUse : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QDir(programdir::path()).removeRecursively();
    programdir::path();
  }

  void shownWindowHasNoFfmpegAndAnExportLoadsIt() {
    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    QVERIFY(!mapped("/libavcodec.so"));
    QVERIFY(!mapped("/libavformat.so"));
    QVERIFY(!mapped("/libswscale.so"));
    QVERIFY(!mapped("/libavutil.so"));

    QTemporaryDir dir;
    // The number is padded to six digits, giving in/000001.jpg to in/000003.jpg, hence the 3
    // frames expected below.
    for (int i = 1; i <= 3; ++i)
      picturefiles::put(dir.filePath(QStringLiteral("in/%1.jpg").arg(i, 6, 10, QLatin1Char('0'))),
                        picturefiles::jpeg(64, 48, i));
    const QString out = dir.filePath(QStringLiteral("out.mp4"));
    const timelapse::Result result =
        timelapse::exportFolder(dir.filePath(QStringLiteral("in")), out, {});
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(result.frames, 3);
    QVERIFY(QFile(out).size() > 0);
    QVERIFY(mapped("/libavcodec.so.59"));
    QVERIFY(mapped("/libavformat.so.59"));
    QVERIFY(mapped("/libswscale.so.6"));
  }
};

QTEST_MAIN(TestFfmpegOnFirstUse)
#include "tst_ffmpegonfirstuse.moc"
