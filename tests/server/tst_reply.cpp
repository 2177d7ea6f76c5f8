/*
 * Checks the bytes the server writes for cam lists and short text replies. Cam replies are decoded
 * from Windows-1252 and handed to the client's parser, so writer and parser are held to one
 * format. The body is then also checked by itself for separators and length. Expected records
 * stand apart from the input because some characters change on the way.
 */
#include <QtTest>

#include "common/Cp1252.h"
#include "net/DirectoryProtocol.h"
#include "server/Reply.h"

class TestReply : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // What the server writes, the client's own parser reads back.
  void clientReadsTheCamsBack_data() {
    QTest::addColumn<CamRecords>("cams");
    QTest::addColumn<CamRecords>("read");
    const CamRecord plain{"Animals", "Zoo", "http://zoo.example/a.jpg"};
    const CamRecord cp1252{"Cities", QString::fromUtf8("Zürich – “Café” €"), "zh.example/b.jpg"};
    QTest::newRow("one") << CamRecords{plain} << CamRecords{plain};
    QTest::newRow("Windows-1252") << CamRecords{plain, cp1252} << CamRecords{plain, cp1252};
    // Character 0xFF is the byte that separates fields, so inside a field it would split the
    // record; it arrives as a plain y instead.
    QTest::newRow("separator in a field becomes y")
        << CamRecords{{"General", QString("a") + QChar(0xFF) + "b", "u.example/c.jpg"}, plain}
        << CamRecords{{"General", "ayb", "u.example/c.jpg"}, plain};
    QTest::newRow("outside the code page becomes ?")
        << CamRecords{{"General", QString::fromUtf8("東京"), "t.example/d.jpg"}}
        << CamRecords{{"General", "??", "t.example/d.jpg"}};
    QTest::newRow("extra header kept") << CamRecords{{"General", "H", "h.example/e.jpg\x01X: 1"}}
                                       << CamRecords{{"General", "H", "h.example/e.jpg\x01X: 1"}};
  }
  void clientReadsTheCamsBack() {
    QFETCH(CamRecords, cams);
    QFETCH(CamRecords, read);
    const QByteArray bytes = reply::cams(cams);
    const directory::Reply parsed = directory::parseReply(cp1252::decode(bytes));
    QVERIFY(!parsed.noCams);
    QCOMPARE(parsed.records.size(), read.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
      QCOMPARE(parsed.records[i].category, read[i].category);
      QCOMPARE(parsed.records[i].name, read[i].name);
      QCOMPARE(parsed.records[i].url, read[i].url);
    }
    const QByteArray body = reply::camsBody(cams);
    // Separators stand between fields and between cams, with none at the end: two cams have 2 * 3
    // - 1 = 5. A 0xFF left inside a field would raise the count.
    QCOMPARE(body.count('\xFF'), cams.size() * 3 - 1);
    QVERIFY(bytes.endsWith(body));
    QVERIFY(bytes.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"));
  }

  void noCamsIsTheMarker() {
    QCOMPARE(reply::camsBody({}), QByteArray("No Luck090877"));
    QVERIFY(directory::parseReply(cp1252::decode(reply::cams({}))).noCams);
  }

  void statusLines_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("ok") << 200 << QByteArray("HTTP/1.0 200 OK\r\n");
    QTest::newRow("bad") << 400 << QByteArray("HTTP/1.0 400 Bad Request\r\n");
    QTest::newRow("not found") << 404 << QByteArray("HTTP/1.0 404 Not Found\r\n");
    QTest::newRow("too many") << 429 << QByteArray("HTTP/1.0 429 Too Many Requests\r\n");
    QTest::newRow("away") << 503 << QByteArray("HTTP/1.0 503 Service Unavailable\r\n");
  }
  void statusLines() {
    QFETCH(int, status);
    QFETCH(QByteArray, line);
    const QByteArray r = reply::text(status, "Why");
    QVERIFY(r.startsWith(line));
    QVERIFY(r.contains("\r\nConnection: close\r\n"));
    QVERIFY(r.endsWith("\r\n\r\nWhy\r\n"));
  }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestReply)
#include "tst_reply.moc"
