/*
 * Checks how list bytes become records and turn back into bytes, and how they are saved to disk. A
 * table of raw texts goes through listfile::parse, and the kind and the flattened records are
 * compared with each row. Other tests encode records or a CamStore and parse the result again,
 * which holds reader and writer to one format: fields separated by byte 0xFF, three to a record,
 * one CR LF at the end. The last tests write into temporary folders, with and without failures.
 */
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "camlist/CamStore.h"
#include "camlist/ListFile.h"
#include "common/Cp1252.h"
#include "support/SaveFaults.h"

using listfile::Parsed;

namespace {

// Puts three strings in the list for each record, so one comparison catches a wrong record count
// as well as a field that slid into its neighbour.
QStringList flatten(const std::vector<listfile::Record>& records) {
  QStringList out;
  for (const auto& r : records) out << r.category << r.name << r.urlField;
  return out;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

class TestListFile : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void parsesListTexts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("zipped");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("empty") << QByteArray() << false << int(Parsed::Kind::Empty) << QStringList();
    QTest::newRow("only line end")
        << QByteArray("\r\n") << false << int(Parsed::Kind::Empty) << QStringList();
    // One field is too few for a record, yet the kind is Records: Empty is for bytes with nothing
    // before the line end.
    QTest::newRow("one character")
        << QByteArray("a") << false << int(Parsed::Kind::Records) << QStringList();
    QTest::newRow("two characters kept")
        << QByteArray("ab") << false << int(Parsed::Kind::Records) << QStringList();
    // The literals are cut after \xff because a hex escape takes in every hex digit that follows,
    // and the B of Boston is one.
    QTest::newRow("one record") << QByteArray(
                                       "Cities\xff"
                                       "Boston, MA\xffu1\r\n")
                                << false << int(Parsed::Kind::Records)
                                << QStringList{"Cities", "Boston, MA", "u1"};
    QTest::newRow("no final line end keeps the url")
        << QByteArray("C\xffN\xffhttp://a/b.jpg") << false << int(Parsed::Kind::Records)
        << QStringList{"C", "N", "http://a/b.jpg"};
    // Seven fields make 7 / 3 = 2 whole records; the seventh, g, is dropped.
    QTest::newRow("seven fields") << QByteArray(
                                         "a\xff"
                                         "b\xff"
                                         "c\xff"
                                         "d\xff"
                                         "e\xff"
                                         "f\xffg\r\n")
                                  << false << int(Parsed::Kind::Records)
                                  << QStringList{"a", "b", "c", "d", "e", "f"};
    QTest::newRow("empty fields") << QByteArray("\xff\xff\r\n") << false
                                  << int(Parsed::Kind::Records) << QStringList{"", "", ""};
    // The url field runs past character 1 and keeps the CR LF between the extra lines. Just the
    // line end that closes the bytes is taken off.
    QTest::newRow("extra of two lines") << QByteArray(
                                               "C\xffN\xffu\x01"
                                               "A: 1\r\nB: 2\r\n")
                                        << false << int(Parsed::Kind::Records)
                                        << QStringList{"C", "N",
                                                       QStringLiteral("u\x01"
                                                                      "A: 1\r\nB: 2")};
    QTest::newRow("euro and accents")
        << QByteArray("Caf\xe9\xff\x80 cam\xffu\r\n") << false << int(Parsed::Kind::Records)
        << QStringList{QStringLiteral("Caf\u00E9"), QStringLiteral("\u20AC cam"), "u"};
    // With the zipped flag the four bytes CAMZ must come first, in capitals. They are cut off
    // before the fields are split, and without them the kind is NotZipped whatever follows.
    QTest::newRow("zipped") << QByteArray(
                                   "CAMZa\xff"
                                   "b\xff"
                                   "c\r\n")
                            << true << int(Parsed::Kind::Records) << QStringList{"a", "b", "c"};
    QTest::newRow("zipped, nothing after magic")
        << QByteArray("CAMZ\r\n") << true << int(Parsed::Kind::Empty) << QStringList();
    QTest::newRow("zipped, magic only")
        << QByteArray("CAMZ") << true << int(Parsed::Kind::Empty) << QStringList();
    QTest::newRow("zipped, no magic") << QByteArray(
                                             "a\xff"
                                             "b\xff"
                                             "c\r\n")
                                      << true << int(Parsed::Kind::NotZipped) << QStringList();
    QTest::newRow("zipped, lower-case magic")
        << QByteArray(
               "camza\xff"
               "b\xff"
               "c")
        << true << int(Parsed::Kind::NotZipped) << QStringList();
    // The length is given because the last byte is zero: measured as a C string, the array would
    // stop at five bytes.
    QTest::newRow("zipped, real archive") << QByteArray("PK\x03\x04\x14\x00", 6) << true
                                          << int(Parsed::Kind::NotZipped) << QStringList();
    // No bytes at all lack the magic as well, so the kind is NotZipped here but Empty in the first
    // row, where the flag is off.
    QTest::newRow("zipped, unreadable")
        << QByteArray() << true << int(Parsed::Kind::NotZipped) << QStringList();
    QTest::newRow("list.dat with magic is plain text")
        << QByteArray(
               "CAMZa\xff"
               "b\xff"
               "c")
        << false << int(Parsed::Kind::Records) << QStringList{"CAMZa", "b", "c"};
  }
  void parsesListTexts() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, zipped);
    QFETCH(int, kind);
    QFETCH(QStringList, fields);
    const Parsed p = listfile::parse(bytes, zipped);
    QCOMPARE(int(p.kind), kind);
    QCOMPARE(flatten(p.records), fields);
  }

  // Every byte but the separator survives a read and a write unchanged,
  // extra header lines and the character 1 included.
  void writtenFileReadsBackByteForByte() {
    QByteArray bytes;
    // Runs through 0 to 254 and adds a separator after 49, 99, 149, 199 and 249, which gives six
    // fields. The text appended below adds three more, and nine fields are the three records
    // expected.
    for (int b = 0; b < 0xFF; ++b) {
      bytes.append(char(b));
      if (b % 50 == 49) bytes.append('\xff');
    }
    bytes.append(
        "\xff"
        "Sights\xff"
        "Big Ben\xffhttp://x/y.jpg\x01"
        "Cookie: a\r\nReferer: b\r\n");
    const Parsed p = listfile::parse(bytes, false);
    QCOMPARE(p.records.size(), size_t(3));
    QCOMPARE(listfile::encode(p.records), bytes);
    QCOMPARE(listfile::encode(p.records, true), "CAMZ" + bytes);
  }

  void storeIsWrittenInCreationOrder() {
    CamStore s;
    s.addCam(QStringLiteral("Boston, MA"), QStringLiteral("u1"), QStringLiteral("Cities"));
    s.addCam(QStringLiteral("Big Ben"), QStringLiteral("u2"), QStringLiteral("Sights"));
    s.addCam(QStringLiteral("Miami"), QStringLiteral("u3"), QStringLiteral("Cities"));
    s.ensureCategory(QStringLiteral("Empty"));
    // Each cam carries its own category, so Cities appears twice instead of being grouped. The
    // category Empty has no cam and leaves no trace in the bytes.
    QCOMPARE(listfile::encode(s), QByteArray("Cities\xff"
                                             "Boston, MA\xffu1\xffSights\xff"
                                             "Big Ben\xffu2\xff"
                                             "Cities\xffMiami\xffu3\r\n"));
    // No bytes, not a lone line end: listfile::write takes that as the order to delete the file.
    QCOMPARE(listfile::encode(CamStore()), QByteArray());
  }

  // A separator typed into a name must not shift the records after it.
  void separatorInsideAFieldKeepsRecordsApart() {
    CamStore s;
    // U+00FF becomes byte 0xFF in this encoding, the same byte as the separator. The writer puts a
    // plain y in its place, so the next record still starts at its own category.
    s.addCam(QStringLiteral("L'Ha\u00FF-les-Roses"), QStringLiteral("u1"), QStringLiteral("C"));
    s.addCam(QStringLiteral("Next"), QStringLiteral("u2"), QStringLiteral("C"));
    const Parsed p = listfile::parse(listfile::encode(s), false);
    QCOMPARE(flatten(p.records), (QStringList{"C", "L'Hay-les-Roses", "u1", "C", "Next", "u2"}));
  }

  // Damaged files must never crash or hang the reader, and whatever it
  // reads must write and read back the same.
  void survivesRandomAndTruncatedInput() {
    const QByteArray good(
        "Cities\xff"
        "Boston, MA\xffu1\x01"
        "A\r\nB\xffSights\xff"
        "Big Ben\xffu2\r\n");
    QList<QByteArray> inputs;
    for (qsizetype n = 0; n <= good.size(); ++n) inputs << good.left(n) << "CAMZ" + good.left(n);
    QRandomGenerator rng(20261218);
    // About half of the random bytes come from this list, so separators and line ends turn up far
    // more often than by chance.
    const char alphabet[] = {'\xff', '\r', '\n', '\x01', '\0', 'a', 'Z', '\x80', '\xe9'};
    for (int i = 0; i < 400; ++i) {
      QByteArray b;
      const int len = int(rng.bounded(200));
      for (int k = 0; k < len; ++k)
        b.append(rng.bounded(2) ? alphabet[rng.bounded(int(sizeof alphabet))]
                                : char(rng.bounded(256)));
      inputs << b;
    }
    for (const QByteArray& in : std::as_const(inputs)) {
      for (const bool zipped : {false, true}) {
        const Parsed p = listfile::parse(in, zipped);
        // Separators plus one is the number of fields, and three fields make a record: five
        // separators allow at most 6 / 3 = 2. For the other kinds the bound is 0, so they may
        // carry no records.
        const qsizetype fields = p.kind == Parsed::Kind::Records ? 1 + in.count('\xff') : 0;
        QVERIFY(qsizetype(p.records.size()) <= fields / 3);
        if (p.records.empty()) continue;
        const Parsed again = listfile::parse(listfile::encode(p.records), false);
        QCOMPARE(flatten(again.records), flatten(p.records));
      }
    }
  }

  void writeReplacesOrDeletesTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.dat"));
    QVERIFY(listfile::write(path, "new\r\n"));
    QCOMPARE(readAll(path), QByteArray("new\r\n"));
    QVERIFY(listfile::write(path, "newer\r\n"));
    QCOMPARE(readAll(path), QByteArray("newer\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.dat"});
    QVERIFY(listfile::write(path, QByteArray()));
    QVERIFY(!QFile::exists(path));
    QVERIFY(listfile::write(path, QByteArray()));  // nothing to delete
  }

  void failedWriteLeavesTheOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.dat"));
    writeAll(path, "old\r\n");
    {
      SaveFaults full(SaveFaults::Step::Write, ENOSPC);
      QCOMPARE(listfile::write(path, "new\r\n").error, QStringLiteral("No space left on device"));
      QCOMPARE(readAll(path), QByteArray("old\r\n"));
      QCOMPARE(SaveFaults::leftOvers(dir.path()), QStringList());
    }
    QVERIFY(!listfile::write(dir.filePath(QStringLiteral("missing/list.dat")), "x\r\n"));
    // Empty bytes ask for a delete. A missing file counts as done, but here list.dat is a file
    // used as a folder, and that error is reported.
    QCOMPARE(listfile::write(path + QStringLiteral("/x"), QByteArray()).error,
             QStringLiteral("Not a directory"));
  }

  // 255 characters is the usual limit for one file name on Linux, so a name with a tag added to it
  // would be refused.
  void longestNameStillSaves() {
    QTemporaryDir dir;
    // No room for a longer temporary name beside it: the temporary's is cut.
    const QString path = dir.filePath(QString(255, QLatin1Char('l')));
    writeAll(path, "old\r\n");
    QVERIFY(listfile::write(path, "new\r\n"));
    QCOMPARE(readAll(path), QByteArray("new\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
  }
};

QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
