/*
 * Checks the decoding of chunked HTTP bodies, first in ChunkedDecoder alone and then inside
 * ReplyParser. Each row of decode_data() gives the input, the bytes expected out, whether the
 * input is accepted and whether the end was reached. decode() feeds every row in one piece and
 * again byte by byte, so a result that depends on how the data is split fails.
 */
#include <QTest>

#include "net/ChunkedDecoder.h"
#include "net/ReplyParser.h"

class TestChunkedDecoder : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void decode_data();
  void decode();
  void chunkedReplies();
};

void TestChunkedDecoder::decode_data() {
  QTest::addColumn<QByteArray>("in");
  QTest::addColumn<QByteArray>("out");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<bool>("done");
  QTest::newRow("two chunks") << QByteArray("4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n")
                              << QByteArray("Wikipedia") << true << true;
  // The size is hexadecimal, so A announces ten bytes; the text after the semicolon is skipped.
  QTest::newRow("hex and extension") << QByteArray("A;name=x\r\n0123456789\r\n0\r\n\r\n")
                                     << QByteArray("0123456789") << true << true;
  QTest::newRow("bare LF") << QByteArray("3\nabc\n0\n\n") << QByteArray("abc") << true << true;
  QTest::newRow("trailer") << QByteArray("1\r\nx\r\n0\r\nX-T: 1\r\n\r\n") << QByteArray("x") << true
                           << true;
  // Data is handed out as it comes, before its chunk is complete, and missing input is no error.
  QTest::newRow("unfinished") << QByteArray("5\r\nab") << QByteArray("ab") << true << false;
  QTest::newRow("not hex") << QByteArray("zz\r\n") << QByteArray() << false << false;
  // After the two announced bytes a line end is due, so the c is refused; the ab already given out
  // stays.
  QTest::newRow("data overruns") << QByteArray("2\r\nabc\r\n") << QByteArray("ab") << false
                                 << false;
  // Valid hex, but 2 to the power of 60, and refused as soon as the line is read.
  QTest::newRow("absurd size") << QByteArray("1000000000000000\r\n") << QByteArray() << false
                               << false;

  // Extension and trailer lines of 8 KiB, trailers of 64 KiB in all, line ends included.
  const auto extension = [](int bytes) {
    // The count covers the semicolon and the e's, so 8192 means 1 + 8191; the size digit and the
    // line end come on top.
    return "1;" + QByteArray(bytes - 1, 'e') + "\r\nx\r\n0\r\n\r\n";
  };
  QTest::newRow("extension of 8 KiB") << extension(8192) << QByteArray("x") << true << true;
  QTest::newRow("extension past 8 KiB") << extension(8193) << QByteArray() << false << false;
  // The semicolon and 8192 e's make 8193, one too many: the limit holds for the closing chunk as
  // well.
  QTest::newRow("last chunk's extension past 8 KiB") << "0;" + QByteArray(8192, 'e') + "\r\n\r\n"
                                                     << QByteArray() << false << false;
  const auto trailer = [](int bytes) {
    return "0\r\nX:" + QByteArray(bytes - 2, 't') + "\r\n\r\n";
  };
  QTest::newRow("trailer line of 8 KiB") << trailer(8192) << QByteArray() << true << true;
  QTest::newRow("trailer line past 8 KiB") << trailer(8193) << QByteArray() << false << false;
  const auto trailers = [](int lastLine) {
    QByteArray in = "0\r\n";
    // Seven lines of 2 + 8188 + 2 bytes make 57344. With a last line of 8190 and the final blank
    // line of 2 the sum is 65536, exactly 64 KiB, so 8191 is one byte too many.
    for (int i = 0; i < 7; ++i) in += "X:" + QByteArray(8188, 't') + "\r\n";  // 8 KiB each
    return in + "Y:" + QByteArray(lastLine - 4, 't') + "\r\n\r\n";
  };
  QTest::newRow("trailers of 64 KiB") << trailers(8190) << QByteArray() << true << true;
  QTest::newRow("trailers past 64 KiB") << trailers(8191) << QByteArray() << false << false;
}

void TestChunkedDecoder::decode() {
  QFETCH(QByteArray, in);
  QFETCH(QByteArray, out);
  QFETCH(bool, ok);
  QFETCH(bool, done);
  // Whole, and byte by byte: the same outcome.
  for (const int step : {int(in.size()), 1}) {
    ChunkedDecoder d;
    QByteArray got;
    bool fine = true;
    // Stops at the first refusal, so got then holds only what was decoded before it. Each feed
    // must append to got, not replace it.
    for (qsizetype i = 0; i < in.size() && fine; i += step)
      fine = d.feed(QByteArrayView(in).sliced(i, qMin<qsizetype>(step, in.size() - i)), &got);
    QCOMPARE(fine, ok);
    QCOMPARE(got, out);
    QCOMPARE(d.done(), done);
  }
}

void TestChunkedDecoder::chunkedReplies() {
  ReplyParser still;
  QCOMPARE(still.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: image/jpeg"
                      "\r\n\r\n3\r\nJPG\r\n2\r\n!!\r\n0\r\n\r\n"),
           ReplyParser::Result::Complete);
  QCOMPARE(still.body(), QByteArray("JPG!!"));

  ReplyParser live;
  live.setStreaming(true);
  const QByteArray part = "--b\r\nContent-Type: image/jpeg\r\nContent-Length: 3\r\n\r\nabc\r\n";
  QByteArray reply =
      "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 3; ++i) reply += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
  // Single bytes split the size lines, the boundaries and the part headers at every possible
  // place.
  for (const char c : reply) live.feed(QByteArrayView(&c, 1));
  QCOMPARE(live.takeParts(), (QList<QByteArray>{"abc", "abc", "abc"}));
}

QTEST_APPLESS_MAIN(TestChunkedDecoder)
#include "tst_chunkeddecoder.moc"
