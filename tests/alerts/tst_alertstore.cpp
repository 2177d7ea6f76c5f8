/*
 * Checks what the alerts keep on disk: the settings as keys of an INI file, a mask picture for
 * each cam, and the log. Settings and log lines are compared with their exact text as well as read
 * back, so a format change shows even if writer and reader change together. Damaged input must
 * give defaults, a reported problem or a skipped line, never a failure. init empties the program
 * folder before each test, so no file is carried over.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "alerts/AlertFiles.h"
#include "alerts/AlertSettings.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"

// m_cam is an address, the character 1 and a header; together they name the cam, so the same
// address without the header is another cam.
class TestAlertStore : public QObject {
  Q_OBJECT

  QString m_cam =
      QStringLiteral("cam.example:8080/now.jpg") + QChar(1) + QStringLiteral("Cookie: a=1");

 private Q_SLOTS:
  void init() {
    QDir(programdir::path()).removeRecursively();
    // Called for its effect on the folder just removed, since some tests open files in it
    // directly.
    programdir::path();
  }

  void settingsAreWrittenAsKeysOfTheAlertsSection() {
    AlertSettings s;
    s.urlField = m_cam;
    s.onChange = true;
    s.sensitivity = Sensitivity::High;
    // Left, top, width and height as fractions of the picture, written in that order.
    s.region = QRectF(0.25, 0, 0.5, 0.75);
    s.useMask = true;
    s.quietFrom = QTime(22, 0);
    s.quietUntil = QTime(6, 30);
    s.holdSeconds = 90;
    s.onDown = true;
    s.downMinutes = 10;
    IniFile ini;
    alertstore::write(ini, {s});
    const QByteArray bytes = ini.toBytes();
    // Each text includes its line end, so HOLD[0]=90 cannot match a longer number. The URL literal
    // is split after \x01 because the C of Cookie is a hexadecimal digit and would be read as part
    // of the escape.
    for (const char* line :
         {"[ALERTS]\r\n",
          ("URL[0]=cam.example:8080/now.jpg\x01"
           "Cookie: a=1\r\n"),
          "CHANGE[0]=True\r\n", "SENSITIVITY[0]=high\r\n", "REGION[0]=0.25,0,0.5,0.75\r\n",
          "MASK[0]=True\r\n", "QUIET[0]=22:00-06:30\r\n", "HOLD[0]=90\r\n", "DOWN[0]=True\r\n",
          "DOWNAFTER[0]=10\r\n", "COUNT=1\r\n"})
      QVERIFY2(bytes.contains(line), line);
    QCOMPARE(alertstore::read(IniFile(bytes)), QList<AlertSettings>{s});
  }

  void aCamWithoutSettingsAlertsOnNothing() {
    // Nothing is found in an empty list, so the result is the defaults under the address asked
    // for.
    const AlertSettings s = alertstore::find({}, m_cam);
    QCOMPARE(s.urlField, m_cam);
    QVERIFY(!s.onChange);
    QVERIFY(!s.onDown);
    QCOMPARE(s.sensitivity, Sensitivity::Medium);
    QCOMPARE(s.holdSeconds, 60);
    QCOMPARE(s.downMinutes, 5);
    QVERIFY(s.region.isEmpty());
    // With no quiet times set, no hour is quiet.
    QVERIFY(!s.inQuietHours(QTime(3, 0)));
  }

  void badValuesReadAsDefaults() {
    const QByteArray file =
        "[ALERTS]\r\nCOUNT=2\r\nURL[0]=a/1.jpg\r\nCHANGE[0]=yes\r\nSENSITIVITY[0]=extreme\r\n"
        "REGION[0]=0.5,0.5,0.9,0.9\r\nQUIET[0]=25:00-06:00\r\nHOLD[0]=soon\r\n"
        "DOWNAFTER[0]=0\r\nURL[1]=\r\n";
    const QList<AlertSettings> cams = alertstore::read(IniFile(file));
    // COUNT says two, but the second has an empty URL and is left out.
    QCOMPARE(cams.size(), 1);
    const AlertSettings& s = cams[0];
    // "yes" is not the True that the writer uses, so it reads as off.
    QVERIFY(!s.onChange);
    QCOMPARE(s.sensitivity, Sensitivity::Medium);
    // Left 0.5 plus width 0.9 gives 1.4, and the picture ends at 1.
    QVERIFY(s.region.isEmpty());  // reaches past the picture
    // There is no hour 25, and one bad end is enough to leave the start unset.
    QVERIFY(!s.quietFrom.isValid());
    QCOMPARE(s.holdSeconds, 60);
    // Zero is a number, so it is raised to the least value, 1, where the unreadable HOLD falls
    // back to its default of 60.
    QCOMPARE(s.downMinutes, 1);
  }

  // The start belongs to the quiet hours and the end does not. A start later than the end runs
  // over midnight: 22:00 to 06:00 covers 23:59 and 05:59 but not 12:00.
  void quietHours_data() {
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("until");
    QTest::addColumn<QTime>("at");
    QTest::addColumn<bool>("quiet");
    QTest::newRow("inside") << QTime(9, 0) << QTime(17, 0) << QTime(12, 0) << true;
    QTest::newRow("at the start") << QTime(9, 0) << QTime(17, 0) << QTime(9, 0) << true;
    QTest::newRow("at the end") << QTime(9, 0) << QTime(17, 0) << QTime(17, 0) << false;
    QTest::newRow("night, late") << QTime(22, 0) << QTime(6, 0) << QTime(23, 59) << true;
    QTest::newRow("night, early") << QTime(22, 0) << QTime(6, 0) << QTime(5, 59) << true;
    QTest::newRow("night, day") << QTime(22, 0) << QTime(6, 0) << QTime(12, 0) << false;
    // Equal times make an empty span, not a whole day.
    QTest::newRow("same time") << QTime(8, 0) << QTime(8, 0) << QTime(8, 0) << false;
  }

  void quietHours() {
    QFETCH(QTime, from);
    QFETCH(QTime, until);
    QFETCH(QTime, at);
    QFETCH(bool, quiet);
    AlertSettings s;
    s.quietFrom = from;
    s.quietUntil = until;
    QCOMPARE(s.inQuietHours(at), quiet);
  }

  void maskIsKeptPerCam() {
    QImage mask(64, 48, QImage::Format_Grayscale8);
    mask.fill(0);
    // A single white pixel with different coordinates, so a mask saved with its axes swapped would
    // not compare equal.
    mask.setPixel(3, 4, qRgb(255, 255, 255));
    QVERIFY(alertmask::save(m_cam, mask));
    const QString name = alertmask::fileName(m_cam);
    // The name is built from 16 hexadecimal digits, so characters of the address that a file name
    // cannot hold stay out of it.
    QVERIFY(QRegularExpression(QStringLiteral("^mask-[0-9a-f]{16}\\.png$")).match(name).hasMatch());
    QVERIFY(QFile::exists(programdir::file(name)));
    QVERIFY(name != alertmask::fileName(QStringLiteral("cam.example:8080/now.jpg")));
    const alertmask::Loaded loaded = alertmask::load(m_cam);
    QCOMPARE(loaded.problem, alertmask::Loaded::Problem::None);
    QCOMPARE(loaded.mask, mask);
  }

  void maskThatDoesNotLoadIsIgnored_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    // Here no file is written, so the bytes go unused; the "empty" row has a file of no length.
    QTest::newRow("missing") << QByteArray() << false;
    // Begins with a real GIF signature, so recognising the format is not enough to pass.
    QTest::newRow("not a picture") << QByteArray("GIF89a garbage") << true;
    QTest::newRow("empty") << QByteArray() << true;
  }

  void maskThatDoesNotLoadIsIgnored() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    // The file is closed at the end of this block, which puts its bytes on disk before load runs.
    if (exists) {
      QFile f(programdir::file(alertmask::fileName(m_cam)));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    const alertmask::Loaded loaded = alertmask::load(m_cam);
    QVERIFY(loaded.mask.isNull());
    // A missing file counts as a problem too, not as a cam without a mask.
    QVERIFY(loaded.problem != alertmask::Loaded::Problem::None);
    QVERIFY(alertmask::problemText(QStringLiteral("Harbour"), loaded.problem)
                .contains(QLatin1String("Harbour")));
  }

  void logLineHoldsTimeCamKindAndScore() {
    Alert a;
    a.kind = Alert::Kind::Change;
    // Tabs separate the fields of a line, so the one in the name must come out as a space.
    a.camName = QStringLiteral("Harbour\tWest");
    a.when = QDateTime(QDate(2026, 6, 1), QTime(12, 0, 20), Qt::UTC);
    // Written with three decimals: 0.0633 becomes 0.063.
    a.score = 0.0633;
    QCOMPARE(AlertLog::lineOf(a),
             QByteArray("2026-06-01T12:00:20Z\tHarbour West\tchange\t0.063\r\n"));
    a.kind = Alert::Kind::Down;
    a.score = 0;
    QCOMPARE(AlertLog::lineOf(a),
             QByteArray("2026-06-01T12:00:20Z\tHarbour West\tdown\t0.000\r\n"));
  }

  void logKeepsItsNewest10000Lines() {
    AlertLog log;
    QCOMPARE(log.path(), programdir::file(QStringLiteral("alerts.log")));
    QByteArray old;
    for (int i = 0; i < 10000; ++i) old += "old " + QByteArray::number(i) + "\r\n";
    {
      QFile f(log.path());
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(old);
    }
    Alert a;
    a.kind = Alert::Kind::Back;
    a.camName = QStringLiteral("Harbour");
    a.when = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    QVERIFY(log.append(a));
    QFile f(log.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Splitting at the newline leaves the carriage return on each line, hence the \r in the texts
    // compared.
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 10001);  // the last split is the empty rest after the final line
    QCOMPARE(lines.first(), QByteArray("old 1\r"));
    QCOMPARE(lines[9999], QByteArray("2026-06-01T12:00:00Z\tHarbour\tback\t0.000\r"));
  }

  // What the log wrote reads back; a line cut short, with an unknown kind or
  // a time that does not parse is left out.
  void logReadsBack() {
    AlertLog log;
    QFile::remove(log.path());
    // A log that does not exist reads as empty.
    QVERIFY(log.entries().isEmpty());
    Alert a;
    // The accented letter shows that names outside ASCII survive writing and reading.
    a.camName = QStringLiteral("Caf\u00e9 Harbour");
    a.when = QDateTime(QDate(2026, 6, 1), QTime(12, 0, 20), Qt::UTC);
    a.score = 0.25;
    QVERIFY(log.append(a));
    {
      QFile f(log.path());
      QVERIFY(f.open(QIODevice::Append));
      // The first three lines are the bad ones: no score, an unknown kind, no proper time. The
      // fourth is good although it lacks a line end.
      f.write(
          "2026-06-01T12:01:00Z\tHarbour\tchange\r\n"
          "2026-06-01T12:02:00Z\tHarbour\tmoved\t0.100\r\n"
          "yesterday\tHarbour\tdown\t0.000\r\n"
          "2026-06-01T12:03:00+02:00\tHarbour\tdown\t0.000");
    }
    const QList<AlertLog::Entry> entries = log.entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].camName, a.camName);
    QCOMPARE(entries[0].when, a.when);
    QCOMPARE(entries[0].kind, Alert::Kind::Change);
    QCOMPARE(entries[0].score, 0.25);
    // 12:03 at two hours ahead of UTC is 10:03 UTC, so the offset is applied.
    QCOMPARE(entries[1].when, QDateTime(QDate(2026, 6, 1), QTime(10, 3), Qt::UTC));
    QCOMPARE(entries[1].kind, Alert::Kind::Down);
  }

  void logStartsWhenMissing() {
    AlertLog log;
    Alert a;
    a.camName = QStringLiteral("Harbour");
    a.when = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    QVERIFY(log.append(a));
    // The first append makes the file; the second must add to it, not replace it.
    QVERIFY(log.append(a));
    QFile f(log.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), AlertLog::lineOf(a) + AlertLog::lineOf(a));
  }
};

// QImage works without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestAlertStore)
#include "tst_alertstore.moc"
