/*
 * Feeds raw request bytes to the server's scanner and parser and checks which kind of query comes
 * out and with what values. A request first goes through scan, which finds the end of the head and
 * enforces the size limits, and then parse reads the head up to that length. Other tests send the
 * client's own query builders through the same path, so both sides must agree on escaping. Value
 * decoding is also tested by itself, since it has to tell UTF-8 from Windows-1252.
 */
#include <QtTest>

#include "common/Cp1252.h"
#include "directory/PageFetcher.h"
#include "net/DirectoryProtocol.h"
#include "server/Request.h"

using request::Query;
// Lets Query::Kind be the type of a test data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Query::Kind)

namespace {

// The last CRLF is the empty line that ends the head, so extra must bring its own CRLF after each
// header line. Without it the head would never be complete.
QByteArray head(const QByteArray& target, const QByteArray& extra = {}) {
  return "GET " + target + " HTTP/1.0\r\nHost: dir.example\r\n" + extra + "\r\n";
}

// The head length from scan is only meaningful once the state is Complete. An incomplete head here
// is a mistake in the test data, and QVERIFY cannot be used in a function that returns a value, so
// qFatal ends the run.
Query parse(const QByteArray& bytes) {
  const request::ScanResult s = request::scan(bytes);
  if (s.state != request::Scan::Complete) qFatal("head not complete");
  return request::parse(bytes, s.headLength);
}

// The request line the client's page fetcher sends for one of its addresses.
QByteArray clientTarget(const QString& address) {
  // The path has to carry the query string too, because it is used as the whole request target. It
  // is encoded as Windows-1252.
  return cp1252::encode(PageFetcher::parseAddress(address).path);
}

}  // namespace

class TestRequest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void routes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Query::Kind>("kind");
    // What value means depends on kind: the category, the search text or the submitted cam's name.
    // For the other kinds routes() does not look at it, so it is left empty there.
    QTest::addColumn<QString>("value");
    using K = Query::Kind;
    QTest::newRow("category") << head("/ovisto/index.cgi?cat=Animals") << K::Category << "Animals";
    QTest::newRow("category with space")
        << head("/ovisto/index.cgi?cat=Sea+Life") << K::Category << "Sea Life";
    QTest::newRow("newest") << head("/ovisto/index.cgi?new=1") << K::Newest << "";
    QTest::newRow("search") << head("/ovisto/index.cgi?q=big%20ben") << K::Search << "big ben";
    // %FC and %80 are not valid UTF-8 here, so they are read as the Windows-1252 bytes for ü and
    // €.
    QTest::newRow("search, Windows-1252")
        << head("/ovisto/index.cgi?q=Z%FCrich+%80") << K::Search << QString::fromUtf8("Zürich €");
    // An empty search is still a search with empty text, unlike a key without an equals sign,
    // which is refused below.
    QTest::newRow("empty search") << head("/ovisto/index.cgi?q=") << K::Search << "";
    QTest::newRow("HTTP/1.1 and more headers")
        << QByteArray("GET /ovisto/index.cgi?new=1 HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n\r\n")
        << K::Newest << "";
    QTest::newRow("submission") << head("/ovisto/?n=A&a=http://x/a.jpg&c=General") << K::Submission
                                << "A";
    QTest::newRow("submission without slash")
        << head("/ovisto?n=A&a=http://x/a.jpg&c=General") << K::Submission << "A";
    QTest::newRow("unknown path") << head("/cgi-bin/index.cgi?cat=Animals") << K::NotFound << "";
    QTest::newRow("browse page") << head("/") << K::Page << "";
    // A valid query on the root path still gives the page itself, not a search; the rows below
    // show that its keys are checked all the same.
    QTest::newRow("browse page, search") << head("/?q=zoo") << K::Page << "";
    QTest::newRow("browse page, unknown key") << head("/?x=1") << K::BadRequest << "";
    QTest::newRow("browse page, two keys") << head("/?q=a&cat=b") << K::BadRequest << "";
    // The submission path without a query counts as not found, while index.cgi without one is a
    // bad request.
    QTest::newRow("directory page without query") << head("/ovisto/") << K::NotFound << "";
    QTest::newRow("no query") << head("/ovisto/index.cgi") << K::BadRequest << "";
    QTest::newRow("newest other than 1") << head("/ovisto/index.cgi?new=2") << K::BadRequest << "";
    QTest::newRow("two keys") << head("/ovisto/index.cgi?cat=A&q=b") << K::BadRequest << "";
    QTest::newRow("key twice") << head("/ovisto/index.cgi?q=a&q=b") << K::BadRequest << "";
    QTest::newRow("unknown key") << head("/ovisto/index.cgi?x=1") << K::BadRequest << "";
    QTest::newRow("pair without =") << head("/ovisto/index.cgi?cat") << K::BadRequest << "";
    // The percent sign needs two hex digits after it, and here the value ends first.
    QTest::newRow("broken escape") << head("/ovisto/index.cgi?q=100%") << K::BadRequest << "";
    QTest::newRow("broken escape digits") << head("/ovisto/index.cgi?q=%G1") << K::BadRequest << "";
    QTest::newRow("submission missing a field")
        << head("/ovisto/?n=A&a=http://x/a.jpg") << K::BadRequest << "";
    QTest::newRow("submission with an extra field")
        << head("/ovisto/?n=A&a=u&c=General&x=1") << K::BadRequest << "";
    QTest::newRow("POST") << QByteArray("POST /ovisto/index.cgi?new=1 HTTP/1.0\r\n\r\n")
                          << K::BadRequest << "";
    // The unescaped space splits the request line into four parts instead of three.
    QTest::newRow("space in target")
        << QByteArray("GET /ovisto/index.cgi?q=big ben HTTP/1.0\r\n\r\n") << K::BadRequest << "";
    QTest::newRow("not HTTP") << QByteArray("GET /ovisto/index.cgi?new=1 FTP/1.0\r\n\r\n")
                              << K::BadRequest << "";
    QTest::newRow("announced body")
        << head("/ovisto/index.cgi?new=1", "Content-Length: 5\r\n") << K::BadRequest << "";
    QTest::newRow("chunked body") << head("/ovisto/index.cgi?new=1",
                                          "Transfer-Encoding: chunked\r\n")
                                  << K::BadRequest << "";
    QTest::newRow("zero length is no body")
        << head("/ovisto/index.cgi?new=1", "Content-Length: 0\r\n") << K::Newest << "";
    // The head length ends at the first empty line, so the second request is not read and Newest
    // wins over Category.
    QTest::newRow("pipelined: the first counts")
        << head("/ovisto/index.cgi?new=1") + head("/ovisto/index.cgi?cat=Animals") << K::Newest
        << "";
    QTest::newRow("absolute form")
        << head("http://dir.example/ovisto/index.cgi?cat=Animals") << K::Category << "Animals";
    QTest::newRow("absolute form, upper-case scheme and port")
        << head("HTTP://dir.example:8080/ovisto/index.cgi?new=1") << K::Newest << "";
    // The host ends at the question mark and no path follows, so the request is refused rather
    // than taken as the browse page.
    QTest::newRow("absolute form without a path")
        << head("http://dir.example?cat=Animals") << K::BadRequest << "";
    QTest::newRow("absolute form, other scheme")
        << head("ftp://dir.example/ovisto/index.cgi?new=1") << K::BadRequest << "";
    QTest::newRow("NUL in a value")
        << head("/ovisto/index.cgi?cat=Anim%00als") << K::BadRequest << "";
    QTest::newRow("tab in a value") << head("/ovisto/index.cgi?q=a%09b") << K::BadRequest << "";
    QTest::newRow("DEL in a value") << head("/ovisto/index.cgi?q=a%7Fb") << K::BadRequest << "";
    // %C2%85 is valid UTF-8 for the control character U+0085. Read as Windows-1252 the two bytes
    // would be printable, so the check for controls has to work on the decoded text.
    QTest::newRow("C1 control as UTF-8")
        << head("/ovisto/index.cgi?q=a%C2%85b") << K::BadRequest << "";
    QTest::newRow("control in a submission")
        << head("/ovisto/?n=A%01B&a=http://x/a.jpg&c=General") << K::BadRequest << "";
    QTest::newRow("bare CR in the request line")
        << QByteArray("GET /ovisto/index.cgi?new=1\r HTTP/1.0\r\n\r\n") << K::BadRequest << "";
    QTest::newRow("bare CR in the target")
        << QByteArray("GET /ovisto/index.cgi?cat=Ani\rmals HTTP/1.0\r\n\r\n") << K::BadRequest
        << "";
    // Only CRLF ends a line. A lone CR would let one header line pass for two, here hiding X-Other
    // behind the address, so the request is refused.
    QTest::newRow("bare CR in a header")
        << head("/ovisto/index.cgi?new=1", "X-Real-IP: 1.2.3.4\rX-Other: 1\r\n") << K::BadRequest
        << "";
    QTest::newRow("bare LF ends no line")
        << head("/ovisto/index.cgi?new=1", "X-A: 1\nX-B: 2\r\n") << K::BadRequest << "";
    QTest::newRow("header line without colon")
        << head("/ovisto/index.cgi?new=1", "garbage\r\n") << K::BadRequest << "";
  }
  void routes() {
    QFETCH(QByteArray, bytes);
    QFETCH(Query::Kind, kind);
    QFETCH(QString, value);
    const Query q = parse(bytes);
    QCOMPARE(q.kind, kind);
    if (kind == Query::Kind::Category) QCOMPARE(q.category, value);
    if (kind == Query::Kind::Search) QCOMPARE(q.text, value);
    if (kind == Query::Kind::Submission) QCOMPARE(q.cam.name, value);
  }

  void scanWaitsForTheWholeHeadAndLimitsItsSize_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The state is kept as an int, so Scan needs no metatype declaration.
    QTest::addColumn<int>("state");
    const QByteArray longTarget(request::kMaxLine, 'a');
    QTest::newRow("nothing yet") << QByteArray() << int(request::Scan::Incomplete);
    QTest::newRow("line only") << QByteArray("GET / HTTP/1.0\r\n")
                               << int(request::Scan::Incomplete);
    QTest::newRow("whole") << head("/") << int(request::Scan::Complete);
    // Exactly kMaxLine bytes without a line end may still become a valid line, so scan waits. One
    // byte more, in the next row, is refused at once without waiting for the CRLF.
    QTest::newRow("line of 8 KiB arriving")
        << QByteArray(request::kMaxLine, 'a') << int(request::Scan::Incomplete);
    QTest::newRow("line over 8 KiB, unfinished")
        << QByteArray(request::kMaxLine + 1, 'a') << int(request::Scan::TooLong);
    // The target alone fills the limit, so the method and version push the line over it even
    // though the head is complete.
    QTest::newRow("line over 8 KiB, finished") << "GET /" + longTarget + " HTTP/1.0\r\n\r\n"
                                               << int(request::Scan::TooLong);
    QTest::newRow("headers over 16 KiB")
        << head("/", "X: " + QByteArray(request::kMaxHead, 'b') + "\r\n")
        << int(request::Scan::TooLong);
  }
  void scanWaitsForTheWholeHeadAndLimitsItsSize() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QCOMPARE(int(request::scan(bytes).state), state);
  }

  // Whatever the add-cam panel and the Internet List put on the wire comes
  // back as the texts the user entered.
  void clientEncodingsDecodeBackToTheEnteredText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Big Ben";
    // Unescaped, the ampersand would start a second pair, the hash a fragment and the plus sign or
    // percent sign would be decoded, so this text only survives if the client escapes it.
    QTest::newRow("reserved") << "Tom & Jerry = 100% #1 more?";
    QTest::newRow("Windows-1252") << QString::fromUtf8("Zürich – Café €");
  }
  void clientEncodingsDecodeBackToTheEnteredText() {
    QFETCH(QString, text);
    const Query search = parse(head(clientTarget(directory::searchQuery(text))));
    QCOMPARE(search.kind, Query::Kind::Search);
    QCOMPARE(search.text, text);
    // The same text is sent as name and as category so that both fields are checked, and the space
    // in the address tests escaping there as well.
    const Query sub = parse(
        head(clientTarget(directory::submissionQuery(text, "http://cam.example/a b.jpg", text))));
    QCOMPARE(sub.kind, Query::Kind::Submission);
    QCOMPARE(sub.cam.name, text);
    QCOMPARE(sub.cam.category, text);
    QCOMPARE(sub.cam.url, QString("http://cam.example/a b.jpg"));
  }

  void valuesAreWindows1252OrUtf8_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("Windows-1252 escape") << QByteArray("Caf%E9+%80") << QString::fromUtf8("Café €");
    QTest::newRow("Windows-1252 bytes") << QByteArray("Caf\xE9") << QString::fromUtf8("Café");
    QTest::newRow("UTF-8 escapes")
        << QByteArray("Caf%C3%A9+%E2%82%AC") << QString::fromUtf8("Café €");
    // %C3 opens a two-byte UTF-8 sequence that never ends, so the value is not UTF-8 and the byte
    // is read as Ã.
    QTest::newRow("a lone lead byte is Windows-1252")
        << QByteArray("%C3") << QString::fromUtf8("Ã");
    // A plus sign means a space only when it is sent raw. Unescaping before replacing plus signs
    // would turn %2B into a space.
    QTest::newRow("escaped plus and percent") << QByteArray("a%2Bb%25") << QString("a+b%");
  }
  void valuesAreWindows1252OrUtf8() {
    QFETCH(QByteArray, raw);
    // Starts as false, so the check below passes only if decodeValue sets it to true.
    bool ok = false;
    QTEST(request::decodeValue(raw, &ok), "text");
    QVERIFY(ok);
  }

  void realAddressHeaderIsRead() {
    // The space before the CRLF is not part of the address and must be trimmed.
    const Query q = parse(head("/ovisto/index.cgi?new=1", "X-Real-IP: 203.0.113.9 \r\n"));
    QCOMPARE(q.realIp, QByteArray("203.0.113.9"));
  }
};

QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
