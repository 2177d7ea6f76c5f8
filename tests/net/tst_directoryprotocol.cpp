/*
 * Checks the text side of the directory protocol: reading replies into records, building query
 * addresses, encoding text for them and turning the answer to a submission into a status line. The
 * tests are tables of input and expected result, and no server is involved. Replies are raw bytes
 * that pass through cp1252::decode() before parsing, so the field separator, byte FF, reaches the
 * parser as the character U+00FF.
 */
#include <QtTest>

#include "common/Cp1252.h"
#include "net/DirectoryProtocol.h"

using directory::Record;

// Lets QTest keep a list of records in a data column; it has to stand before the first use of that
// type in addColumn or QFETCH.
Q_DECLARE_METATYPE(QList<Record>)

namespace {

// Ends with the blank line that closes the headers, so whatever a row appends is the body.
const QByteArray kHead = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

}  // namespace

class TestDirectoryProtocol : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() { qputenv("OVISTO_DIRECTORY", "dir.test:8080"); }

  void parsesReplies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("noCams");
    QTest::addColumn<QList<Record>>("records");
    const Record a{"Cities", "Boston, MA", "cams.example/boston.jpg"};
    const Record b{"Sights", "Big Ben", "cams.example/ben.jpg"};
    QTest::newRow("no result") << kHead + "No Luck090877" << true << QList<Record>{};
    // The marker counts wherever it stands in the body, and it wins: the three fields here would
    // otherwise make a record.
    QTest::newRow("marker inside text")
        << kHead + "<p>No Luck090877</p>\xFFx\xFFy" << true << QList<Record>{};
    // The marker must match in case. This text is then an ordinary single field, too few for a
    // record.
    QTest::newRow("marker case differs") << kHead + "no luck090877" << false << QList<Record>{};
    // The literals break after \xFF because a following hex digit, such as the B of Boston, would
    // become part of the escape.
    QTest::newRow("two records") << kHead +
                                        "Cities\xFF"
                                        "Boston, MA\xFF"
                                        "cams.example/boston.jpg\xFF"
                                        "Sights\xFF"
                                        "Big Ben\xFF"
                                        "cams.example/ben.jpg"
                                 << false << QList<Record>{a, b};
    // Five fields give one record of three; the two left over are dropped.
    QTest::newRow("last record lacks url") << kHead +
                                                  "Cities\xFF"
                                                  "Boston, MA\xFF"
                                                  "cams.example/boston.jpg\xFF"
                                                  "Sights\xFF"
                                                  "Big Ben"
                                           << false << QList<Record>{a};
    // Only the url decides what a duplicate is: the second record goes although its category and
    // name differ.
    QTest::newRow("duplicate url keeps first") << kHead +
                                                      "Cities\xFF"
                                                      "Boston, MA\xFF"
                                                      "cams.example/boston.jpg\xFF"
                                                      "Sights\xFF"
                                                      "Other\xFF"
                                                      "cams.example/boston.jpg"
                                               << false << QList<Record>{a};
    // Two separators in a row enclose an empty field, which keeps its place; skipping it would
    // shift the url into the name.
    QTest::newRow("fields not trimmed, empty fields count")
        << kHead + " Cities \xFF\xFFu" << false << QList<Record>{{" Cities ", "", "u"}};
    // The extra line breaks belong to the first field, since the headers have already ended.
    QTest::newRow("only the first blank line ends the headers")
        << kHead +
               "\r\n\r\nA\xFF"
               "B\xFF"
               "C"
        << false << QList<Record>{{"\r\n\r\nA", "B", "C"}};
    // The parser hands on line breaks and control characters as they are, so code that puts a
    // field into a request has to encode it, as the query rows below expect.
    QTest::newRow("control characters stay text") << kHead +
                                                         "Cat\r\n\xFF"
                                                         "Na\x01me\xFF"
                                                         "u\x01"
                                                         "Cookie: x\r\nHost: evil"
                                                  << false
                                                  << QList<Record>{{"Cat\r\n", "Na\x01me",
                                                                    "u\x01"
                                                                    "Cookie: x\r\nHost: evil"}};
    QTest::newRow("windows-1252 bytes")
        << kHead +
               "Caf\xE9\xFF\x80 cam\xFF"
               "u"
        << false << QList<Record>{{QStringLiteral("Caf\u00E9"), QStringLiteral("\u20AC cam"), "u"}};
    QTest::newRow("empty reply") << QByteArray() << false << QList<Record>{};
    QTest::newRow("empty body") << kHead << false << QList<Record>{};
    // Without a blank line there is no body, so even three well-formed fields give nothing.
    QTest::newRow("no header block") << QByteArray(
                                            "A\xFF"
                                            "B\xFF"
                                            "C")
                                     << false << QList<Record>{};
    QTest::newRow("truncated headers")
        << QByteArray("HTTP/1.0 200 OK\r\nConte") << false << QList<Record>{};
  }
  void parsesReplies() {
    QFETCH(QByteArray, reply);
    const directory::Reply parsed = directory::parseReply(cp1252::decode(reply));
    QTEST(parsed.noCams, "noCams");
    QTEST(parsed.records, "records");
  }

  // Binary input must still give whole records only.
  void binaryBodyGivesWholeRecords() {
    QByteArray body;
    // 131 is odd, so 256 steps in a row yield each byte value once, and the 4096 bytes hold FF
    // exactly 16 times.
    for (int i = 0; i < 4096; ++i) body += char((i * 131 + 7) % 256);
    const QString text = cp1252::decode(kHead + body);
    const auto parsed = directory::parseReply(text);
    // 16 separators make 17 fields, so at most 5 records. It is only an upper bound, because the
    // pattern repeats every 256 bytes and records with the same url are dropped.
    const qsizetype fields = cp1252::decode(body).count(QChar(0xFF)) + 1;
    QVERIFY(!parsed.records.isEmpty());
    QVERIFY(parsed.records.size() <= fields / 3);
    for (const Record& r : parsed.records)
      QVERIFY(!(r.category + r.name + r.url).contains(QChar(0xFF)));
  }

  void buildsQueries_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    const QString base = QStringLiteral("http://dir.test:8080/ovisto/");
    QTest::newRow("category") << directory::categoryQuery("Animals")
                              << base + "index.cgi?cat=Animals";
    QTest::newRow("newest") << directory::newestQuery() << base + "index.cgi?new=1";
    QTest::newRow("search plain") << directory::searchQuery("boston")
                                  << base + "index.cgi?q=boston";
    // The search text is percent-encoded throughout: a bare & would start a new parameter, and a
    // bare # would cut the query off.
    QTest::newRow("search reserved") << directory::searchQuery("big ben & 100%+#x")
                                     << base + "index.cgi?q=big%20ben%20%26%20100%25%2B%23x";
    // The line break becomes %0D%0A, so the text cannot end the request line and add a header.
    QTest::newRow("search cannot add lines")
        << directory::searchQuery("a\r\nHost: evil") << base + "index.cgi?q=a%0D%0AHost%3A%20evil";
    // Each character is one byte of Windows-1252: the é becomes %E9, where UTF-8 would give
    // %C3%A9.
    QTest::newRow("search as windows-1252")
        << directory::searchQuery(QStringLiteral("caf\u00E9 \u20AC"))
        << base + "index.cgi?q=caf%E9%20%80";
    // The arguments are name, url and category, sent as n, a and c. The & and = inside the url are
    // encoded so that they do not split it into more parameters, while its slashes and question
    // mark stay.
    QTest::newRow("submission")
        << directory::submissionQuery("New York, NY", "cams.example/a.jpg?x=1&y=2", "Cities")
        << base + "?n=New+York,+NY&a=cams.example/a.jpg?x%3D1%26y%3D2&c=Cities";
  }
  void buildsQueries() {
    QFETCH(QString, query);
    QTEST(query, "expected");
  }

  void urlEncodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("three replacements") << "a b&c=d"
                                        << "a+b%26c%3Dd";
    // The percent sign of the text is encoded once, and those written by the encoding are left
    // alone: # gives %23, not %2523.
    QTest::newRow("percent and number sign") << "100% #1"
                                             << "100%25+%231";
    QTest::newRow("line breaks and controls") << "a\r\nb\x01\x7F"
                                              << "a%0D%0Ab%01%7F";
    // Characters beyond ASCII and the plus sign pass unchanged here, whereas searchQuery() turns a
    // plus into %2B.
    QTest::newRow("others pass") << QStringLiteral("http://x/?:+\u00E9\u00FF")
                                 << QStringLiteral("http://x/?:+\u00E9\u00FF");
  }
  void urlEncodes() {
    QFETCH(QString, text);
    QTEST(directory::UrlEncode(text), "encoded");
  }

  void submissionStatus_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("status");
    // An accepted submission shows a fixed text, not the wording of the reply.
    QTest::newRow("taken") << "HTTP/1.0 200 OK\r\n\r\nThank you: the cam waits for approval."
                           << "  Submitted: waiting for approval.";
    // Only the first line of the body is shown, so the word more is gone.
    QTest::newRow("refused")
        << "HTTP/1.0 400 Bad Request\r\nContent-Type: text/plain\r\n\r\nRefused: too many.\r\nmore"
        << "  Refused: too many.";
    // The tab becomes a space, which keeps the status on one plain line.
    QTest::newRow("control characters") << "HTTP/1.0 503 X\r\n\r\nDown\tnow"
                                        << "  Down now";
    // 300 characters are cut to 200 and the ellipsis is added after them; the two leading spaces
    // do not count.
    QTest::newRow("long reason") << "HTTP/1.0 400 X\r\n\r\n" + QString(300, 'x')
                                 << "  " + QString(200, 'x') + QChar(0x2026);
    QTest::newRow("no answer") << ""
                               << "  Error: the directory did not answer.";
    // A reply without a body gives no reason to show, so it is treated like no reply at all,
    // whatever its status code.
    QTest::newRow("empty body") << "HTTP/1.0 500 X\r\n\r\n"
                                << "  Error: the directory did not answer.";
  }
  void submissionStatus() {
    QFETCH(QString, reply);
    QTEST(directory::submissionStatus(reply), "status");
  }
};

QTEST_GUILESS_MAIN(TestDirectoryProtocol)
#include "tst_directoryprotocol.moc"
