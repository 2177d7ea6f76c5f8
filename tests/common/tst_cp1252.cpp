/*
 * Tests small shared helpers: Windows-1252 text, rounding to whole numbers, and the program folder
 * taken from the environment. Bytes are checked in both directions, and the folder test sets
 * OVISTO_HOME and reads the path back.
 */
#include <QtTest>

#include "common/Cp1252.h"
#include "common/ProgramDir.h"
#include "common/Rounding.h"

class TestCommon : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void everyByteRoundTrips() {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString text = cp1252::decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(cp1252::encode(text), all);
    // 256 distinct characters mean that no two bytes share one, which the way back needs.
    QSet<QChar> distinct(text.begin(), text.end());
    QCOMPARE(distinct.size(), 256);
  }

  void knownCharacters_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("euro") << 0x80 << 0x20AC;
    // Bytes with no character in this code page become the code point of the same number, so they
    // are not lost.
    QTest::newRow("undefined 81") << 0x81 << 0x81;
    QTest::newRow("undefined 9D") << 0x9D << 0x9D;
    QTest::newRow("left quote") << 0x93 << 0x201C;
    QTest::newRow("separator") << 0xFF << 0xFF;
    QTest::newRow("e acute") << 0xE9 << 0xE9;
    QTest::newRow("char 1") << 0x01 << 0x01;
  }
  void knownCharacters() {
    QFETCH(int, byte);
    QFETCH(int, unicode);
    QCOMPARE(int(cp1252::decodeByte(uchar(byte)).unicode()), unicode);
    QCOMPARE(uchar(cp1252::encodeChar(QChar(char16_t(unicode)))), uchar(byte));
  }

  void unmappableBecomesQuestionMark() {
    QCOMPARE(cp1252::encode(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
  }

  void roundsHalfToEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // A half goes to the even neighbour: 0.5 to 0, 1.5 and 2.5 both to 2.
    QTest::newRow("0.5") << 0.5 << "0";
    QTest::newRow("1.5") << 1.5 << "2";
    QTest::newRow("2.5") << 2.5 << "2";
    QTest::newRow("2.6") << 2.6 << "3";
    QTest::newRow("99.4") << 99.4 << "99";
  }
  void roundsHalfToEven() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(roundedText(value), text);
  }

  void programDirFollowsEnvironment() {
    QTemporaryDir tmp;
    const QString home = tmp.path() + QStringLiteral("/nested/home");
    qputenv("OVISTO_HOME", home.toLocal8Bit());
    QCOMPARE(programdir::path(), home);
    // The call to path created the missing folders, as the test makes neither nested nor home.
    QVERIFY(QDir(home).exists());
    QCOMPARE(programdir::file(QStringLiteral("list.dat")), home + QStringLiteral("/list.dat"));
    QVERIFY(!FileExists(programdir::file(QStringLiteral("list.dat"))));
  }
};

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_cp1252.moc"
