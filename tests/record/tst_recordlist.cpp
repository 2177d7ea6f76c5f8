/*
 * Checks how RecordList is read from and written to an IniFile. The ini text is built in memory,
 * and the tests cover missing values, a full round trip and values that cannot be used.
 */
#include <QtTest>

#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "record/RecordList.h"

class TestRecordList : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void defaults() {
    // No [RECORD] section at all, so each value is a default.
    const RecordList list = RecordList::read(IniFile(QByteArray("[VIEW]\r\nLIST=True\r\n")));
    QVERIFY(list.cams.isEmpty());
    QCOMPARE(list.days, 30);
    QCOMPARE(list.gigabytes, 5.0);
    QCOMPARE(list.root(), programdir::file(QStringLiteral("recordings")));
  }

  void writtenAndReadBack() {
    IniFile ini(QByteArray("[VIEW]\r\nLIST=True\r\n[FAVORITES]\r\nCOUNT=0\r\n"));
    RecordList list;
    // The second URL carries a \x01 byte that has to survive the round trip. The escape ends
    // before X, which is no hex digit.
    list.cams = {{QStringLiteral("Harbour"), QStringLiteral("cam.example/a.jpg"), 0},
                 {QStringLiteral("Gate"), QStringLiteral("10.0.0.9/snap.jpg\x01X-Key: 1"), 60}};
    list.folder = QStringLiteral("/media/big/recordings");
    list.days = 7;
    list.gigabytes = 2.5;
    list.write(ini);
    const QByteArray bytes = ini.toBytes();
    // Sections already there keep their text and order, and [RECORD] follows them.
    QVERIFY(bytes.startsWith("[VIEW]\r\nLIST=True\r\n[FAVORITES]\r\nCOUNT=0\r\n[RECORD]\r\n"));
    QVERIFY(bytes.contains(
        "\r\nCOUNT=2\r\nNAME[0]=Harbour\r\nURL[0]=cam.example/a.jpg\r\nPERIOD[0]=0\r\n"));
    const RecordList back = RecordList::read(IniFile(bytes));
    QCOMPARE(back.cams, list.cams);
    QCOMPARE(back.folder, list.folder);
    QCOMPARE(back.days, 7);
    QCOMPARE(back.gigabytes, 2.5);

    // One cam fewer: its keys are emptied, not read back.
    RecordList shorter = back;
    // Gate moves from slot 1 to slot 0. Writing into the same ini matters, since its old slot 1 is
    // still filled.
    shorter.cams.removeFirst();
    shorter.write(ini);
    const RecordList again = RecordList::read(ini);
    QCOMPARE(again.cams.size(), 1);
    QCOMPARE(again.cams[0].name, QStringLiteral("Gate"));
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("URL[1]")), QString());
  }

  void badValuesFallBack() {
    // Only A survives: Twice repeats its URL and NoUrl has none. The period of -5 becomes 0, while
    // DAYS and GB return to 30 and 5.0.
    const RecordList list = RecordList::read(IniFile(
        QByteArray("[RECORD]\r\nCOUNT=3\r\nNAME[0]=A\r\nURL[0]=a/x.jpg\r\nPERIOD[0]=-5\r\n"
                   "NAME[1]=Twice\r\nURL[1]=a/x.jpg\r\nNAME[2]=NoUrl\r\nDAYS=lots\r\nGB=-1\r\n")));
    QCOMPARE(list.cams.size(), 1);
    QCOMPARE(list.cams[0].periodSeconds, 0);
    QCOMPARE(list.days, 30);
    QCOMPARE(list.gigabytes, 5.0);
  }
};

QTEST_GUILESS_MAIN(TestRecordList)
#include "tst_recordlist.moc"
