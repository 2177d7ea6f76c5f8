/*
 * Feeds multipart bodies to a MultipartReader and checks which parts come out and which result is
 * reported. A reader is made with a boundary, a cap in bytes for one part, and a mode that reads
 * either the whole stream or just the first part. The caller alternates feed() with takeParts(),
 * which hands over the parts finished so far. Each body is tried at every possible cut, since
 * network pieces can end anywhere.
 */
#include <QTest>

#include "net/MultipartReader.h"

using Mode = MultipartReader::Mode;
using R = MultipartReader::Result;
Q_DECLARE_METATYPE(MultipartReader::Mode)
Q_DECLARE_METATYPE(MultipartReader::Result)

class TestMultipartReader : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void read_data();
  void read();
  void headerLinesOf64KiB();
};

// Parts of a camera's stream, cut into every pair of pieces: what comes out
// does not depend on the cut.
void TestMultipartReader::read_data() {
  QTest::addColumn<QByteArray>("boundary");
  QTest::addColumn<Mode>("mode");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QList<QByteArray>>("parts");
  QTest::addColumn<R>("result");

  // Two whole parts; the last delimiter is what ends BB. The line break before a delimiter belongs
  // to the delimiter, so the parts are AAA and BB without it.
  const QByteArray two = "--b\r\nContent-Type: image/jpeg\r\n\r\nAAA\r\n--b\r\n\r\nBB\r\n--b\r\n";
  QTest::newRow("stream") << QByteArray("b") << Mode::Stream << two
                          << QList<QByteArray>{"AAA", "BB"} << R::Parts;
  QTest::newRow("first part only")
      << QByteArray("b") << Mode::FirstPart << two << QList<QByteArray>{"AAA"} << R::Parts;
  QTest::newRow("dashes in the parameter")
      << QByteArray("--b") << Mode::Stream << two << QList<QByteArray>{"AAA", "BB"} << R::Parts;
  QTest::newRow("named by its first line")
      << QByteArray() << Mode::Stream << "\r\n" + two << QList<QByteArray>{"AAA", "BB"} << R::Parts;
  QTest::newRow("lengths")
      << QByteArray("b") << Mode::Stream
      << QByteArray("--b\r\nContent-Length: 5\r\n\r\n--b\r\n\r\n--b\r\nContent-Length: 1\r\n\r\nZ")
      << QList<QByteArray>{"--b\r\n", "Z"} << R::Parts;
  // A cap of 8 bytes: a part announced past it is skipped while streaming.
  const QByteArray big = "--b\r\nContent-Length: 9\r\n\r\n123456789\r\n--b\r\n\r\nok\r\n--b\r\n";
  QTest::newRow("announced past the cap, streaming")
      << QByteArray("b") << Mode::Stream << big << QList<QByteArray>{"ok"} << R::Parts;
  QTest::newRow("announced past the cap, one part")
      << QByteArray("b") << Mode::FirstPart << big << QList<QByteArray>{} << R::TooLarge;
  // No length is announced, so the excess shows only as bytes arrive: 14 against a cap of 8. The
  // part finished before it is still handed over.
  QTest::newRow("grows past the cap")
      << QByteArray("b") << Mode::Stream << QByteArray("--b\r\n\r\nok\r\n--b\r\n\r\n12345678901234")
      << QList<QByteArray>{"ok"} << R::TooLarge;
  QTest::newRow("no delimiter yet")
      << QByteArray("b") << Mode::Stream << QByteArray("junk before any part")
      << QList<QByteArray>{} << R::NeedMore;
}

void TestMultipartReader::read() {
  QFETCH(QByteArray, boundary);
  QFETCH(Mode, mode);
  QFETCH(QByteArray, body);
  QFETCH(QList<QByteArray>, parts);
  QFETCH(R, result);
  // Both ends are included, so one of the two pieces may be empty.
  for (qsizetype cut = 0; cut <= body.size(); ++cut) {
    MultipartReader reader(boundary, 8, mode);
    QList<QByteArray> got;
    R last = reader.feed(QByteArrayView(body).first(cut));
    got += reader.takeParts();
    // TooLarge is final, so the rest is not fed after it.
    if (last != R::TooLarge) {
      last = reader.feed(QByteArrayView(body).sliced(cut));
      got += reader.takeParts();
    }
    QCOMPARE(got, parts);
    // Parts is not compared: the second piece may finish nothing new, and its result then says
    // nothing about the first.
    if (result == R::TooLarge) QCOMPARE(last, R::TooLarge);
    if (result == R::NeedMore) QCOMPARE(last, R::NeedMore);
  }
}

// The header lines of a part may take 64 KiB, not a byte more.
void TestMultipartReader::headerLinesOf64KiB() {
  for (const int size : {64 * 1024, 64 * 1024 + 1}) {
    // The 7 bytes are "X: " (3), its line end (2) and the empty line (2), so 65536 takes 65529
    // letters.
    const QByteArray line = "X: " + QByteArray(size - 7, 'h') + "\r\n";  // and the empty line
    MultipartReader reader("b", 8, Mode::Stream);
    const R r = reader.feed("--b\r\n" + line + "\r\nok\r\n--b\r\n");
    QCOMPARE(r, size == 64 * 1024 ? R::Parts : R::TooLarge);
  }
}

QTEST_GUILESS_MAIN(TestMultipartReader)
#include "tst_multipartreader.moc"
