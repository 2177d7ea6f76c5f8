#include <QtTest>

#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "support/BinaryLiteral.h"

class TestIniFile : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    QDir(programdir::path()).removeRecursively();
    QDir().mkpath(programdir::path());
  }

  void reading_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QByteArray basic = "[VIEW]\r\nLIST=False\r\nTB=True\r\n[FAVORITES]\r\nCOUNT=2\r\n";
    QTest::newRow("exact") << basic << "VIEW"
                           << "LIST"
                           << "False";
    QTest::newRow("key in lower case") << basic << "VIEW"
                                       << "tb"
                                       << "True";
    QTest::newRow("section in other case") << basic << "favorites"
                                           << "count"
                                           << "2";
    QTest::newRow("missing key") << basic << "VIEW"
                                 << "GOTO"
                                 << "";
    QTest::newRow("missing section") << basic << "MAIN"
                                     << "LIST"
                                     << "";
    QTest::newRow("key of another section") << basic << "FAVORITES"
                                            << "LIST"
                                            << "";
    QTest::newRow("LF only") << QByteArray("[VIEW]\nLIST=0\nTB=1\n") << "VIEW"
                             << "TB"
                             << "1";
    QTest::newRow("no final line end") << QByteArray("[VIEW]\r\nLIST=0") << "VIEW"
                                       << "LIST"
                                       << "0";
    QTest::newRow("blanks around") << QByteArray("[VIEW]\r\n  list =  yes  \r\n") << "VIEW"
                                   << "LIST"
                                   << "yes";
    QTest::newRow("first of two") << QByteArray("[V]\r\nA=1\r\nA=2\r\n") << "V"
                                  << "A"
                                  << "1";
    QTest::newRow("equals in value") << QByteArray("[V]\r\nU=a=b\r\n") << "V"
                                     << "U"
                                     << "a=b";
    QTest::newRow("windows-1252") << QByteArray("[V]\r\nN=caf\xe9 \x80\r\n") << "V"
                                  << "N" << QString::fromUtf8("café €");
    QTest::newRow("url field marker") << QByteArray(
                                             "[F]\r\nURL[0]=a/b.jpg\x01"
                                             "Cookie: x\r\n")
                                      << "F"
                                      << "url[0]"
                                      << QStringLiteral(
                                             "a/b.jpg\x01"
                                             "Cookie: x");
    QTest::newRow("binary") << binary("\x00\xff[\x01=\r\n\x00=\x00") << "VIEW"
                            << "LIST"
                            << "";
    QTest::newRow("empty file") << QByteArray() << "VIEW"
                                << "LIST"
                                << "";
    QTest::newRow("long value cut")
        << QByteArray("[V]\r\nX=" + QByteArray(2000, 'a') + "\r\n") << "V"
        << "X" << QString(IniFile::kMaxValueLength, QLatin1Char('a'));
  }
  void reading() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(IniFile(file).value(section, key), expected);
  }

  void writing_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("create all") << QByteArray() << "VIEW"
                                << "LIST"
                                << "True" << QByteArray("[VIEW]\r\nLIST=True\r\n");
    QTest::newRow("replace in place")
        << QByteArray("; mine\r\n[VIEW]\r\nlist = 0\r\nTB=True\r\n") << "VIEW"
        << "LIST"
        << "False" << QByteArray("; mine\r\n[VIEW]\r\nLIST=False\r\nTB=True\r\n");
    QTest::newRow("add to its section, before the blank line")
        << QByteArray("[VIEW]\r\nLIST=True\r\n\r\n[FAVORITES]\r\nCOUNT=0\r\n") << "view"
        << "TB"
        << "True" << QByteArray("[VIEW]\r\nLIST=True\r\nTB=True\r\n\r\n[FAVORITES]\r\nCOUNT=0\r\n");
    QTest::newRow("new section at the end")
        << QByteArray("[VIEW]\nLIST=True\n") << "FAVORITES"
        << "COUNT"
        << "0" << QByteArray("[VIEW]\r\nLIST=True\r\n[FAVORITES]\r\nCOUNT=0\r\n");
    QTest::newRow("line breaks in a value stay on one line")
        << QByteArray() << "F"
        << "URL[0]" << QStringLiteral("a\x01X: 1\r\nCOUNT=9")
        << QByteArray(
               "[F]\r\nURL[0]=a\x01X: 1\x0e\x0f"
               "COUNT=9\r\n");
  }
  void writing() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    IniFile ini(file);
    ini.setValue(section, key, value);
    QCOMPARE(ini.toBytes(), expected);
    // What was written reads back as it was given.
    QCOMPARE(IniFile(ini.toBytes()).value(section, key), value);
  }

  void writeAndReadThroughFiles() {
    const QString path = programdir::file(QStringLiteral("pref.ini"));
    QVERIFY(
        WriteToINI(QStringLiteral("VIEW"), QStringLiteral("list"), QStringLiteral("True"), path));
    QVERIFY(
        WriteToINI(QStringLiteral("VIEW"), QStringLiteral("tb"), QStringLiteral("False"), path));
    QVERIFY(
        WriteToINI(QStringLiteral("VIEW"), QStringLiteral("LIST"), QStringLiteral("False"), path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[VIEW]\r\nLIST=False\r\nTB=False\r\n"));
    QCOMPARE(GetFromINI(QStringLiteral("VIEW"), QStringLiteral("TB"), path),
             QStringLiteral("False"));
    QCOMPARE(GetFromINI(QStringLiteral("VIEW"), QStringLiteral("TB"), path + QStringLiteral(".no")),
             QString());
    // No temporary file is left behind.
    QCOMPARE(QDir(programdir::path()).entryList(QDir::Files),
             QStringList{QStringLiteral("pref.ini")});
  }

  void readOnlyFileIsNotReplaced() {
    // The rename would otherwise replace a file the user made read-only.
    const QString path = programdir::file(QStringLiteral("ro.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[VIEW]\r\nLIST=True\r\n");
    f.close();
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    if (QFileInfo(path).isWritable()) QSKIP("permissions do not bind this user");
    QVERIFY(
        !WriteToINI(QStringLiteral("VIEW"), QStringLiteral("LIST"), QStringLiteral("False"), path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[VIEW]\r\nLIST=True\r\n"));
  }

  void oversizedFileReadsEmptyAndIsKept() {
    const QString path = programdir::file(QStringLiteral("huge.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[VIEW]\r\nLIST=False\r\n");
    QVERIFY(f.resize(16 * 1024 * 1024 + 1));  // sparse, so cheap
    f.close();
    QCOMPARE(GetFromINI(QStringLiteral("VIEW"), QStringLiteral("LIST"), path), QString());
    QVERIFY(
        !WriteToINI(QStringLiteral("VIEW"), QStringLiteral("LIST"), QStringLiteral("True"), path));
    QCOMPARE(QFileInfo(path).size(), 16 * 1024 * 1024 + 1);
    // The caller can tell the user why.
    QCOMPARE(IniFile::load(path).save(path).error, QStringLiteral("File too large"));
  }

  // A file of 16 MiB is still read.
  void fileOfTheCapIsRead() {
    const QString path = programdir::file(QStringLiteral("big.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[VIEW]\r\nLIST=False\r\n");
    QVERIFY(f.resize(16 * 1024 * 1024));
    f.close();
    QCOMPARE(GetFromINI(QStringLiteral("VIEW"), QStringLiteral("LIST"), path), QString("False"));
  }

  // A small file is read with room for its size and one byte, not the cap;
  // one that grows while it is read is read on to its end.
  void readsWhatTheFileHolds_data() {
    QTest::addColumn<int>("told");  // the size the device gives
    QTest::addColumn<int>("largest");
    const QByteArray text = "[VIEW]\r\nLIST=True\r\n";
    QTest::newRow("as told") << int(text.size()) << int(text.size()) + 1;
    QTest::newRow("grown") << 4 << 64 * 1024;
  }
  void readsWhatTheFileHolds() {
    QFETCH(int, told);
    QFETCH(int, largest);
    // A device that tells its size and notes the most it is asked for at once.
    class Device : public QIODevice {
     public:
      QByteArray data;
      qint64 told = 0;
      qint64 largestAsk = 0;
      qint64 size() const override { return told; }
      bool atEnd() const override { return pos() >= data.size(); }

     protected:
      qint64 readData(char* out, qint64 max) override {
        largestAsk = qMax(largestAsk, max);
        const qint64 n = qMin(max, data.size() - pos());
        memcpy(out, data.constData() + pos(), size_t(n));
        return n;
      }
      qint64 writeData(const char*, qint64) override { return -1; }
    } device;
    device.data = "[VIEW]\r\nLIST=True\r\n";
    device.told = told;
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const IniFile ini = IniFile::read(device);
    QCOMPARE(ini.value(QStringLiteral("VIEW"), QStringLiteral("list")), QString("True"));
    QVERIFY2(device.largestAsk <= largest, qPrintable(QString::number(device.largestAsk)));
  }

  void directoryInPlaceOfFile() {
    const QString path = programdir::file(QStringLiteral("dir.ini"));
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(GetFromINI(QStringLiteral("VIEW"), QStringLiteral("LIST"), path), QString());
    QVERIFY(
        !WriteToINI(QStringLiteral("VIEW"), QStringLiteral("LIST"), QStringLiteral("True"), path));
    QCOMPARE(IniFile().save(path).error, QStringLiteral("Is a directory"));
  }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
