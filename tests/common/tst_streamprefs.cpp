// A cam's stream settings in pref.ini's STREAMS section: any URL field reads
// back byte for byte as its key, through the file's own bytes, and no
// password is ever stored.
#include <QTest>

#include "common/IniFile.h"
#include "common/StreamPrefs.h"

class TestStreamPrefs : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void roundTrips_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << QStringLiteral("rtsp://cam.local/main");
    QTest::newRow("equals") << QStringLiteral("rtsp://cam/live?a=1&b=2");
    QTest::newRow("semicolon first") << QStringLiteral(";rtsp://cam/x");
    QTest::newRow("bracket first") << QStringLiteral("[cam]/live");
    QTest::newRow("leading space") << QStringLiteral(" rtsp://cam/a b ");
    QTest::newRow("percent") << QStringLiteral("http://cam/a%3Db%25");
    QTest::newRow("extra header") << QStringLiteral("cam/x.jpg\x01X-A: 1\r\nX-B: 2");
    QTest::newRow("8-bit") << QStringLiteral("rtsp://cam/caf\u00e9\u20ac");
  }
  void roundTrips() {
    QFETCH(QString, field);
    const QString key = StreamPrefs::keyOf(field);
    QCOMPARE(StreamPrefs::fieldOfKey(key), field);
    IniFile ini;
    ini.setValue(QStringLiteral("STREAMS"), QStringLiteral("other"), QStringLiteral("udp,x"));
    StreamPrefs::write(ini, field, {QStringLiteral("rtsp://cam/sub"), true});
    // Read back from the bytes a new run finds.
    const IniFile again(ini.toBytes());
    const StreamPrefs read = StreamPrefs::read(again, field);
    QCOMPARE(read.sub, QStringLiteral("rtsp://cam/sub"));
    QVERIFY(read.udp);
    QCOMPARE(again.value(QStringLiteral("STREAMS"), QStringLiteral("other")),
             QStringLiteral("udp,x"));
    // A field that differs by one of the encoded characters is another cam.
    QVERIFY(StreamPrefs::read(again, field + QLatin1Char('=')).isEmpty());
  }

  void storedForm() {
    IniFile ini;
    StreamPrefs::write(ini, QStringLiteral("rtsp://cam/a=b;c"),
                       {QStringLiteral("rtsp://joe:secret@cam/sub"), false});
    StreamPrefs::write(ini, QStringLiteral("rtsp://cam/u"), {QString(), true});
    QCOMPARE(ini.toBytes(), QByteArray("[STREAMS]\r\n"
                                       "rtsp://cam/a%3Db%3Bc=tcp,rtsp://joe@cam/sub\r\n"
                                       "rtsp://cam/u=udp,\r\n"));
    QCOMPARE(StreamPrefs::read(ini, QStringLiteral("rtsp://cam/a=b;c")).sub,
             QStringLiteral("rtsp://joe@cam/sub"));
    // Cleared settings leave no value behind.
    StreamPrefs::write(ini, QStringLiteral("rtsp://cam/u"), {});
    QVERIFY(StreamPrefs::read(ini, QStringLiteral("rtsp://cam/u")).isEmpty());
    QVERIFY(StreamPrefs::read(ini, QStringLiteral("rtsp://never/stored")).isEmpty());
  }

  // A hand-edited value: a password in it is never handed on, odd spacing is fine.
  void readsHandEditedValues() {
    const IniFile ini(
        QByteArray("[STREAMS]\r\nrtsp://cam/x = UDP , rtsp://a:pw@cam/s\r\n"
                   "rtsp://cam/y=nonsense\r\n"));
    const StreamPrefs x = StreamPrefs::read(ini, QStringLiteral("rtsp://cam/x"));
    QVERIFY(x.udp);
    QCOMPARE(x.sub, QStringLiteral("rtsp://a@cam/s"));
    const StreamPrefs y = StreamPrefs::read(ini, QStringLiteral("rtsp://cam/y"));
    QVERIFY(!y.udp);
    QVERIFY(y.sub.isEmpty());
  }
};

QTEST_MAIN(TestStreamPrefs)
#include "tst_streamprefs.moc"
