/*
 * Runs real save and load jobs on files in a temporary directory and compares the resulting bytes,
 * frames and signals with what the encoder and the format's join produce. Two helpers turn the
 * asynchronous jobs into plain calls: each connects its collectors and a spy, starts the job, and
 * waits in the event loop for the finished signal. Expected movies are rebuilt from the same
 * numbered test pictures, so size and index must match those given to the save. The tests share
 * one directory and therefore use different file names.
 */
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "TestPictures.h"
#include "common/ProgramDir.h"
#include "viewer/History.h"
#include "viewer/ImageFiles.h"
#include "viewer/MovieFormat.h"
#include "viewer/MovieReader.h"
#include "viewer/MovieWriter.h"

namespace {

// Lossless picture files, so each frame is the JPEG of the test picture.
QList<QByteArray> pictures(int n, int w = 32, int h = 24) {
  QList<QByteArray> list;
  for (int i = 0; i < n; ++i) list << bitmapOf(testPicture(i, w, h));
  return list;
}

// A JPEG whose header happens to hold the movie delimiter.
QByteArray jpegHoldingDelimiter() {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  // The text must be set before write(), which stores it uncompressed in the JPEG's metadata, so
  // the delimiter's bytes appear there literally.
  writer.setText(QStringLiteral("note"), QString::fromLatin1(movieformat::kDelimiter));
  writer.write(testPicture(9, 16, 16));
  return out;
}

// Thumbnails, sizes and bytes grow together, one entry for each frameLoaded signal, so one index
// means the same frame in all three.
struct Load {
  QList<QImage> thumbnails;
  QList<QSize> sizes;
  QList<QByteArray> bytes;
  QList<QPair<int, int>> progress;
  MovieReader::Result result = MovieReader::Result::Failed;
};

Load load(const QString& path) {
  MovieReader reader;
  Load got;
  QObject::connect(&reader, &MovieReader::frameLoaded,
                   [&](const QByteArray& bytes, const QImage& thumbnail, QSize size) {
                     got.thumbnails << thumbnail;
                     got.sizes << size;
                     got.bytes << bytes;
                   });
  QObject::connect(&reader, &MovieReader::progress,
                   [&](int value, int max) { got.progress << qMakePair(value, max); });
  // The spy exists before start(), and wait() needs a signal that comes after it begins, so this
  // relies on finished arriving through the event loop.
  QSignalSpy done(&reader, &MovieReader::finished);
  reader.start(path);
  if (!done.wait(20000)) qWarning("load did not finish");
  got.result = done.value(0).value(0).value<MovieReader::Result>();
  return got;
}

// Returns false both when the writer reports failure and when nothing finishes within 20 seconds.
// The two lists are optional and receive one entry per progress signal, in order.
bool save(const QString& path, const QList<QByteArray>& pictures, QStringList* captions = nullptr,
          QList<int>* values = nullptr) {
  MovieWriter writer;
  QObject::connect(&writer, &MovieWriter::progress, [&](int value, int, const QString& caption) {
    if (captions) *captions << caption;
    if (values) *values << value;
  });
  QSignalSpy done(&writer, &MovieWriter::finished);
  writer.start(path, pictures);
  if (!done.wait(20000)) return false;
  return done.value(0).value(0).toBool();
}

}  // namespace

class TestMovieJobs : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  QString path(const QString& name) const { return m_dir.filePath(name); }

 private Q_SLOTS:
  void savesFramesJoinedInOrder_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("empty history, 0-byte file") << 0;
    QTest::newRow("one frame, no delimiter") << 1;
    QTest::newRow("three") << 3;
  }
  void savesFramesJoinedInOrder() {
    QFETCH(int, count);
    const QString file = path(QStringLiteral("m%1.ovm").arg(count));
    QVERIFY(save(file, pictures(count)));
    QList<QByteArray> expected;
    for (int i = 0; i < count; ++i) expected << imagefiles::encodeJpeg(testPicture(i, 32, 24));
    QCOMPARE(readAll(file), movieformat::join(expected));
    // With count 0 the expected movie is empty, so this check tells a written 0-byte file from no
    // file at all.
    QVERIFY(QFileInfo::exists(file));
  }

  void progressStepsAndCaptions() {
    QStringList captions;
    QList<int> values;
    QVERIFY(save(path("ten.ovm"), pictures(10), &captions, &values));
    QCOMPARE(captions, savingCaptions(10));
    QCOMPARE(values, savingSteps(10));
    // The last frame stays behind in the program directory.
    QCOMPARE(readAll(programdir::file("ovm.jpg")), imagefiles::encodeJpeg(testPicture(9, 32, 24)));
  }

  void replacesALongerMovieExactly() {
    const QString file = path("over.ovm");
    QVERIFY(save(file, pictures(6)));
    // Two frames over six: if the old contents were overwritten in place, the tail of the longer
    // movie would remain and the exact comparison would fail.
    QVERIFY(save(file, pictures(2)));
    QCOMPARE(readAll(file), movieformat::join({imagefiles::encodeJpeg(testPicture(0, 32, 24)),
                                               imagefiles::encodeJpeg(testPicture(1, 32, 24))}));
  }

  void failedOrAbandonedSaveKeepsTheOldMovie() {
    const QString file = path("keep.ovm");
    QVERIFY(save(file, pictures(2)));
    const QByteArray before = readAll(file);
    // A picture that cannot be encoded fails the save after other frames.
    QVERIFY(!save(file, pictures(3) << QByteArray("not a picture") << pictures(1)));
    QCOMPARE(readAll(file), before);
    {
      MovieWriter writer;
      QSignalSpy done(&writer, &MovieWriter::finished);
      writer.start(file, pictures(20, 320, 240));
      // Cancelling right after start() must leave the writer stopped at once. The event loop then
      // gets a turn, so that a finished signal still queued would be counted.
      writer.cancel();
      QVERIFY(!writer.isRunning());
      QTest::qWait(0);
      QCOMPARE(done.count(), 0);
    }
    QCOMPARE(readAll(file), before);
    // The wildcard also matches names that extend the movie's own, so a temporary file left beside
    // it by the failed or cancelled save would show up here.
    QCOMPARE(QDir(m_dir.path()).entryList({"keep.ovm*"}, QDir::Files), QStringList{"keep.ovm"});
    QVERIFY(!save(path("no/such/dir/x.ovm"), pictures(1)));
  }

  void loadsWhatWasSaved() {
    const QString file = path("three.ovm");
    QVERIFY(save(file, pictures(3)));
    const Load got = load(file);
    QCOMPARE(got.result, MovieReader::Result::Loaded);
    QCOMPARE(got.progress.first(), qMakePair(0, 3));
    QCOMPARE(got.progress.last(), qMakePair(3, 3));
    QCOMPARE(got.sizes, QList<QSize>(3, QSize(32, 24)));
    for (int i = 0; i < 3; ++i) {
      const QByteArray jpeg = imagefiles::encodeJpeg(testPicture(i, 32, 24));
      QCOMPARE(got.bytes[i], jpeg);
      // The expected thumbnail is made from the decoded JPEG, not from the test picture, because
      // the encoding has already changed the pixels.
      QCOMPARE(got.thumbnails[i], History::makeThumbnail(imagefiles::decode(jpeg)));
    }
  }

  void loadsMoreThanAHistoryHolds() {
    QList<QByteArray> frames;
    // Sixty frames exceed the 45 entries a full viewer history keeps, so a reader that stopped at
    // the history's size would lose the last fifteen.
    for (int i = 0; i < 60; ++i) frames << imagefiles::encodeJpeg(testPicture(i, 8, 8));
    imagefiles::writeFile(path("sixty.ovm"), movieformat::join(frames));
    const Load got = load(path("sixty.ovm"));
    QCOMPARE(got.result, MovieReader::Result::Loaded);
    QCOMPARE(got.bytes, frames);
  }

  void delimiterInsideAFrameIsJoinedBack() {
    const QByteArray odd = jpegHoldingDelimiter();
    QVERIFY(odd.contains(movieformat::kDelimiter));
    const QByteArray plain = imagefiles::encodeJpeg(testPicture(1, 16, 16));
    // The odd frame stands first and last: its inner delimiter is not followed by a JPEG start, so
    // the pieces must be rejoined both before another frame and at the end of the file.
    imagefiles::writeFile(path("odd.ovm"), movieformat::join({odd, plain, odd}));
    const Load got = load(path("odd.ovm"));
    QCOMPARE(got.result, MovieReader::Result::Loaded);
    QCOMPARE(got.bytes, (QList<QByteArray>{odd, plain, odd}));
  }

  // The frames before a fault stay; the rest is dropped.
  void badMoviesKeepTheFramesBeforeTheFault_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("frames");
    const QByteArray j1 = imagefiles::encodeJpeg(testPicture(1, 64, 64));
    const QByteArray j2 = imagefiles::encodeJpeg(testPicture(2, 64, 64));
    const QByteArray d = movieformat::kDelimiter;
    QTest::newRow("0-byte file") << QByteArray() << 0;
    QTest::newRow("not a movie") << QByteArray("hello world") << 0;
    QTest::newRow("last frame cut short") << j1 + d + j2.left(300) << 1;
    // The middle piece starts like a JPEG and so counts as a frame of its own. It does not decode,
    // and the good frame after it is dropped too, which leaves 1.
    QTest::newRow("garbage JPEG-looking piece") << j1 + d + "\xFF\xD8junk" + d + j2 << 1;
    // Here the junk does not start like a JPEG, so it stays attached to the first frame, which
    // still decodes. The movie has two frames and loads whole.
    QTest::newRow("garbage after a frame is part of it") << j1 + d + "junk" + d + j2 << 2;
  }
  void badMoviesKeepTheFramesBeforeTheFault() {
    QFETCH(QByteArray, content);
    QFETCH(int, frames);
    imagefiles::writeFile(path("bad.ovm"), content);
    const Load got = load(path("bad.ovm"));
    QCOMPARE(got.bytes.size(), frames);
    // The expected result is chosen by the row's name, so renaming that row means changing the
    // text here as well.
    const bool whole = QTest::currentDataTag() == QByteArray("garbage after a frame is part of it");
    QCOMPARE(got.result, whole ? MovieReader::Result::Loaded : MovieReader::Result::Failed);
  }

  void unreadableFileFails() {
    QCOMPARE(load(path("missing.ovm")).result, MovieReader::Result::Failed);
    QCOMPARE(load(m_dir.path()).result, MovieReader::Result::Failed);
  }

  void fileTooLargeToHoldIsOutOfMemory() {
    const QString huge = path("huge.ovm");
    if (const QString why = makeHugeFile(huge); !why.isEmpty()) QSKIP(qPrintable(why));
    QCOMPARE(load(huge).result, MovieReader::Result::OutOfMemory);
    QFile::remove(huge);
  }

  // Loading writes no temporary picture, so a fetch's tt.jpg is left alone.
  void loadLeavesTheFetchFileAlone() {
    const QString tt = programdir::file("tt.jpg");
    imagefiles::writeFile(tt, "fetch in progress");
    QVERIFY(save(path("tt.ovm"), pictures(3)));
    QCOMPARE(load(path("tt.ovm")).bytes.size(), 3);
    QCOMPARE(readAll(tt), QByteArray("fetch in progress"));
  }

  void newLoadAbandonsTheRunningOne() {
    QVERIFY(save(path("a.ovm"), pictures(8, 200, 150)));
    QVERIFY(save(path("b.ovm"), pictures(2)));
    MovieReader reader;
    int frames = 0;
    connect(&reader, &MovieReader::frameLoaded, [&] { ++frames; });
    QSignalSpy done(&reader, &MovieReader::finished);
    reader.start(path("a.ovm"));
    reader.start(path("b.ovm"));
    QVERIFY(done.wait());
    QTest::qWait(0);
    // The first movie has 8 frames and the second 2, so one finished signal and a count of 2 show
    // that nothing of the first load was delivered.
    QCOMPARE(done.count(), 1);
    QCOMPARE(frames, 2);
  }
};

QTEST_MAIN(TestMovieJobs)
#include "tst_moviejobs.moc"
