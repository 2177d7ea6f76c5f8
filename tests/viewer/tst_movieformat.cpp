#include <QRandomGenerator>
#include <QtTest>

#include "TestPictures.h"
#include "viewer/ImageFiles.h"
#include "viewer/MovieFormat.h"

namespace {
const QByteArray D = movieformat::kDelimiter;
const QByteArray J1 = QByteArray("\xFF\xD8one\xFF\xD9");
const QByteArray J2 = QByteArray("\xFF\xD8two\xFF\xD9");
const QByteArray J3 = QByteArray("\xFF\xD8three\xFF\xD9");
}  // namespace

class TestMovieFormat : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void delimiterIsTheSevenBytes() { QCOMPARE(D, QByteArray::fromHex("26494d41474526")); }

  void join_data() {
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<QByteArray>("movie");
    QTest::newRow("none") << QList<QByteArray>{} << QByteArray();
    QTest::newRow("one frame, no delimiter") << QList<QByteArray>{J1} << J1;
    QTest::newRow("three") << QList<QByteArray>{J1, J2, J3} << J1 + D + J2 + D + J3;
  }
  void join() {
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QByteArray, movie);
    QCOMPARE(movieformat::join(frames), movie);
  }

  void split_data() {
    QTest::addColumn<QByteArray>("movie");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("one frame") << J1 << QList<QByteArray>{J1};
    QTest::newRow("three") << J1 + D + J2 + D + J3 << QList<QByteArray>{J1, J2, J3};
    const QByteArray cut = QByteArray("\xFF\xD8") + "ab" + D + "cd\xFF\xD9";
    QTest::newRow("delimiter inside a frame") << cut + D + J2 << QList<QByteArray>{cut, J2};
    QTest::newRow("delimiter inside the last frame") << J1 + D + cut << QList<QByteArray>{J1, cut};
    QTest::newRow("two delimiters inside a frame")
        << J1 + D + J2 + D + D + "x" << QList<QByteArray>{J1, J2 + D + D + "x"};
    QTest::newRow("trailing delimiter") << J1 + D << QList<QByteArray>{J1 + D};
    QTest::newRow("garbage first piece stays a piece")
        << QByteArray("junk") + D + J1 << QList<QByteArray>{"junk", J1};
    QTest::newRow("only a delimiter") << D << QList<QByteArray>{D};
    // The frame's last bytes and the delimiter after it read "&IMAGE&IMAGE&": the
    // frame ends before the second delimiter, the one the next frame follows.
    QTest::newRow("frame ends in the delimiter's first six bytes")
        << J1 + "&IMAGE" + D + J2 << QList<QByteArray>{J1 + "&IMAGE", J2};
    QTest::newRow("and then a delimiter inside the next frame")
        << J1 + "&IMAGE" + D + cut << QList<QByteArray>{J1 + "&IMAGE", cut};
    QTest::newRow("lone FF is no frame start")
        << J1 + D + "\xFF" << QList<QByteArray>{J1 + D + "\xFF"};
  }
  void split() {
    QFETCH(QByteArray, movie);
    QFETCH(QList<QByteArray>, frames);
    QCOMPARE(movieformat::split(movie), frames);
  }

  // Whatever the bytes, splitting only cuts at delimiters and rejoining puts
  // them back, and every frame after the first starts like a JPEG.
  void randomBytesSplitAndRejoin() {
    QRandomGenerator random(4242);
    const QList<QByteArray> parts{D, "\xFF\xD8", "\xFF", "&IMAGE", "IMAGE&", "x", "\xD8"};
    for (int round = 0; round < 2000; ++round) {
      QByteArray movie;
      const int n = int(random.bounded(12));
      for (int i = 0; i < n; ++i)
        movie += random.bounded(3) == 0 ? QByteArray(1, char(random.bounded(256)))
                                        : parts[random.bounded(int(parts.size()))];
      const QList<QByteArray> frames = movieformat::split(movie);
      QCOMPARE(movieformat::join(frames), movie);
      QCOMPARE(frames.isEmpty(), movie.isEmpty());
      for (qsizetype i = 1; i < frames.size(); ++i)
        QVERIFY2(frames[i].startsWith("\xFF\xD8"), movie.toHex().constData());
    }
  }

  // Real encoder output, cut anywhere: every frame before the cut comes back
  // intact once the next one has begun (a cut in the next frame's first two
  // bytes leaves them joined to it), and nothing is lost or invented.
  void truncatedMovieKeepsTheFramesBeforeTheCut() {
    QList<QByteArray> frames;
    for (int i = 0; i < 4; ++i) frames << imagefiles::encodeJpeg(testPicture(i, 24, 16));
    const QByteArray movie = movieformat::join(frames);
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
      const qsizetype cut = random.bounded(int(movie.size())) + 1;
      const QByteArray truncated = movie.left(cut);
      const QList<QByteArray> got = movieformat::split(truncated);
      QCOMPARE(movieformat::join(got), truncated);
      qsizetype end = 0;
      for (qsizetype i = 0; i < frames.size(); ++i) {
        end += frames[i].size();
        const bool last = i == frames.size() - 1;
        if (last ? end == cut : end + D.size() + 2 <= cut) QCOMPARE(got.value(i), frames[i]);
        end += D.size();
      }
    }
  }
};

QTEST_GUILESS_MAIN(TestMovieFormat)
#include "tst_movieformat.moc"
