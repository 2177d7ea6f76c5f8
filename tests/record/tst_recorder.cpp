#include <signal.h>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include "common/ProgramDir.h"
#include "record/CamKey.h"
#include "record/RecordBudget.h"
#include "record/RecordStore.h"
#include "record/Recorder.h"
#include "support/FailingDisk.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QStringList filesUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

QDateTime at(const char* text) {
  return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// A picture that tells whether it is whole: its length in front, its fill after.
QByteArray wholePicture(int n) {
  const int size = 100000 + (n % 7) * 30000;
  QByteArray out = QByteArray::number(size).rightJustified(8, '0');
  out += QByteArray(size - 8, char('a' + n % 26));
  return out;
}

bool isWhole(const QByteArray& bytes) {
  if (bytes.size() < 9 || bytes.left(8).toInt() != bytes.size()) return false;
  return bytes.count(bytes[8]) == bytes.size() - 8;
}

// The child of the kill test: records new pictures until it is killed.
int recordForever(const QString& cam) {
  Recorder recorder(cam, nullptr);
  QDateTime when = at("2026-12-19T06:00:00.000");
  for (int n = 0;; ++n) {
    recorder.picture(wholePicture(n), when.addMSecs(n * 7));
    if (n == 5) {
      std::fputs("recording\n", stdout);
      std::fflush(stdout);
    }
  }
}

}  // namespace

class TestRecorder : public QObject {
  Q_OBJECT

  QString m_root;

 private Q_SLOTS:
  void init() {
    m_root = programdir::file(QStringLiteral("recordings"));
    QDir(programdir::path()).removeRecursively();
    QDir().mkpath(m_root);
  }

  void camKeys_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("readable");
    QTest::newRow("plain") << "Harbour"
                           << "http://cam.example/a.jpg"
                           << "Harbour";
    QTest::newRow("spaces and slashes") << "Bay / North  view"
                                        << "x"
                                        << "Bay_North_view";
    QTest::newRow("dots in front") << "..hidden"
                                   << "x"
                                   << "hidden";
    QTest::newRow("nothing safe") << "???"
                                  << "x"
                                  << "cam";
    QTest::newRow("empty") << ""
                           << "x"
                           << "cam";
    QTest::newRow("accents") << QString::fromUtf8("Zürich Süd") << "x"
                             << "Z_rich_S_d";
    QTest::newRow("long") << QString(60, u'a') << "x" << QString(40, u'a');
  }
  void camKeys() {
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, readable);
    const QString key = camkey::make(name, url);
    QCOMPARE(key.section(u'-', 0, -2), readable);
    QVERIFY2(QRegularExpression(QStringLiteral("^.*-[0-9a-f]{8}$")).match(key).hasMatch(),
             qPrintable(key));
    QCOMPARE(camkey::make(name, url), key);  // stable
  }

  void camKeyHidesLogin() {
    const QString withLogin = camkey::make(QStringLiteral("Gate"),
                                           QStringLiteral("http://admin:s3cret@10.0.0.9/snap.jpg"));
    const QString other = camkey::make(QStringLiteral("Gate"),
                                       QStringLiteral("http://admin:other@10.0.0.9/snap.jpg"));
    QVERIFY(!withLogin.contains(QStringLiteral("s3cret")));
    QVERIFY(!withLogin.contains(QStringLiteral("admin")));
    // The password plays no part: changing it keeps the folder.
    QCOMPARE(withLogin, other);
    // Another address is another folder.
    QVERIFY(camkey::make(QStringLiteral("Gate"), QStringLiteral("http://10.0.0.9/other.jpg")) !=
            withLogin);
  }

  void names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isPicture");
    QTest::newRow("ours") << "093005-250.jpg" << true;
    QTest::newRow("midnight") << "000000-000.jpg" << true;
    QTest::newRow("other extension") << "093005-250.png" << false;
    QTest::newRow("no millis") << "093005.jpg" << false;
    QTest::newRow("bad hour") << "253005-250.jpg" << false;
    QTest::newRow("letters") << "09a005-250.jpg" << false;
    QTest::newRow("temporary") << "093005-250.jpg.ovisto-save-abc123" << false;
  }
  void names() {
    QFETCH(QString, name);
    QFETCH(bool, isPicture);
    QCOMPARE(recordstore::parsePictureName(name).isValid(), isPicture);
  }

  void keepsNewPicturesAsFetched() {
    const QString cam = m_root + QStringLiteral("/Harbour-00000000");
    Recorder recorder(cam, nullptr);
    QSignalSpy kept(&recorder, &Recorder::pictureKept);
    const QByteArray a = QByteArray("\xff\xd8") + " first picture " + QByteArray("\xff\xd9");
    const QByteArray b = QByteArray("\xff\xd8") + " second one  " + QByteArray("\xff\xd9");
    recorder.picture(a, at("2026-12-19T09:30:05.250"));
    recorder.notNew();                                   // 304
    recorder.picture(a, at("2026-12-19T09:30:06.000"));  // byte-identical
    recorder.picture(b, at("2026-12-19T09:30:07.000"));
    QCOMPARE(recorder.kept(), 2);
    QCOMPARE(recorder.skipped(), 2);
    QCOMPARE(filesUnder(cam), QStringList({QStringLiteral("2026-12-19/093005-250.jpg"),
                                           QStringLiteral("2026-12-19/093007-000.jpg")}));
    QCOMPARE(readAll(cam + QStringLiteral("/2026-12-19/093005-250.jpg")), a);
    QCOMPARE(readAll(cam + QStringLiteral("/2026-12-19/093007-000.jpg")), b);
    QCOMPARE(kept.size(), 2);
  }

  void keepsAtMostOnePerPeriod() {
    const QString cam = m_root + QStringLiteral("/Cam-00000000");
    Recorder recorder(cam, nullptr);
    recorder.setPeriod(std::chrono::seconds(10));
    const QDateTime start = at("2026-12-19T12:00:00.000");
    // A new picture every second for 30 s: kept at 0, 10, 20 s.
    for (int s = 0; s <= 29; ++s)
      recorder.picture(QByteArray("picture ") + QByteArray::number(s), start.addSecs(s));
    QCOMPARE(recorder.kept(), 3);
    QCOMPARE(filesUnder(cam), QStringList({QStringLiteral("2026-12-19/120000-000.jpg"),
                                           QStringLiteral("2026-12-19/120010-000.jpg"),
                                           QStringLiteral("2026-12-19/120020-000.jpg")}));
    // A picture 0.9 s early is held back, and wanted again: the same bytes
    // fetched once more, within half a second of the period, are kept.
    QVERIFY(!recorder.picture("early", start.addSecs(30).addMSecs(-900)));
    QCOMPARE(recorder.kept(), 3);
    QVERIFY(recorder.picture("early", start.addSecs(30).addMSecs(-400)));
    QCOMPARE(recorder.kept(), 4);
    // Byte-identical: nothing to ask for again.
    QVERIFY(recorder.picture("early", start.addSecs(41)));
    QCOMPARE(recorder.kept(), 4);
  }

  // The cam's folder removed by hand while recording: made again at once.
  void removedFolderIsMadeAgain() {
    const QString cam = m_root + QStringLiteral("/Cam-00000000");
    Recorder recorder(cam, nullptr);
    QSignalSpy states(&recorder, &Recorder::stateChanged);
    QVERIFY(recorder.picture("one", at("2026-12-19T12:00:00.000")));
    QVERIFY(QDir(cam).removeRecursively());
    QVERIFY(recorder.picture("two", at("2026-12-19T12:00:01.000")));
    QCOMPARE(recorder.kept(), 2);
    QCOMPARE(states.size(), 0);
    QCOMPARE(filesUnder(cam), QStringList(QStringLiteral("2026-12-19/120001-000.jpg")));
  }

  void sameMillisecondKeepsBoth() {
    const QString cam = m_root + QStringLiteral("/Cam-00000000");
    Recorder recorder(cam, nullptr);
    const QDateTime when = at("2026-12-19T12:00:00.000");
    recorder.picture("one", when);
    recorder.picture("two", when);
    QCOMPARE(filesUnder(cam), QStringList({QStringLiteral("2026-12-19/120000-000.jpg"),
                                           QStringLiteral("2026-12-19/120000-001.jpg")}));
  }

  void diskFullPausesAndResumes_data() { FailingDisk::addRows(); }
  void diskFullPausesAndResumes() {
    QFETCH(FailingDisk::Kind, disk);
    FailingDisk failing(disk);
    if (!failing.whyNot().isEmpty()) QSKIP(qPrintable(failing.whyNot()));
    QDir().mkpath(m_root);
    writeAll(programdir::file(QStringLiteral("list.dat")), "the cam list");
    writeAll(programdir::file(QStringLiteral("pref.ini")), "[VIEW]\r\n");
    const QString cam = m_root + QStringLiteral("/Cam-00000000");
    RecordBudget budget(m_root);
    Recorder recorder(cam, &budget);
    QSignalSpy states(&recorder, &Recorder::stateChanged);
    recorder.picture(QByteArray(2000, 'a'), at("2026-12-19T08:00:00.000"));
    QCOMPARE(recorder.kept(), 1);
    const QStringList before = filesUnder(programdir::path());

    QVERIFY(failing.startFailing());
    recorder.picture(QByteArray(2000, 'b'), at("2026-12-19T08:00:01.000"));
    QCOMPARE(recorder.state(), Recorder::State::PausedDiskFull);
    QCOMPARE(Recorder::stateText(recorder.state()), QStringLiteral("Recording paused: disk full"));
    QCOMPARE(states.size(), 1);
    QStringList during = filesUnder(programdir::path());
    during.removeAll(QStringLiteral("filler"));
    QCOMPARE(during, before);  // the older recording, list.dat, pref.ini untouched, no temporaries
    QCOMPARE(readAll(programdir::file(QStringLiteral("list.dat"))), QByteArray("the cam list"));
    QCOMPARE(readAll(cam + QStringLiteral("/2026-12-19/080000-000.jpg")), QByteArray(2000, 'a'));
    recorder.picture(QByteArray(2000, 'c'), at("2026-12-19T08:00:02.000"));
    QCOMPARE(recorder.state(), Recorder::State::PausedDiskFull);
    QCOMPARE(states.size(), 1);

    failing.stopFailing();
    recorder.picture(QByteArray(2000, 'd'), at("2026-12-19T08:00:03.000"));
    QCOMPARE(recorder.state(), Recorder::State::Recording);
    QCOMPARE(states.size(), 2);
    QCOMPARE(readAll(cam + QStringLiteral("/2026-12-19/080003-000.jpg")), QByteArray(2000, 'd'));
  }

  void unwritableFolderPauses() {
    // Something that is not a folder stands where the cam's folder would go.
    const QString cam = m_root + QStringLiteral("/Cam-00000000");
    writeAll(cam, "not a folder");
    Recorder recorder(cam, nullptr);
    recorder.picture("picture", at("2026-12-19T08:00:00.000"));
    QCOMPARE(recorder.state(), Recorder::State::PausedUnwritable);
    QVERIFY(!recorder.failure().isEmpty());
    QCOMPARE(Recorder::stateText(recorder.state(), QStringLiteral("/x/Cam")),
             QStringLiteral("Recording paused: cannot write to /x/Cam"));
    QCOMPARE(readAll(cam), QByteArray("not a folder"));
    QFile::remove(cam);
    recorder.picture("picture", at("2026-12-19T08:00:01.000"));
    QCOMPARE(recorder.state(), Recorder::State::Recording);
  }

  // Written on the worker, as the program records: the same files in the
  // same order, and a failed write tried again with the same picture.
  void backgroundWritesAsTheCallerWould() {
    const QString cam = m_root + QStringLiteral("/Cam-00000000");
    writeAll(cam, "not a folder");
    Recorder recorder(cam, nullptr);
    recorder.setBackground(true);
    QSignalSpy kept(&recorder, &Recorder::pictureKept);
    recorder.picture("zero", at("2026-12-19T08:00:00.000"));
    recorder.waitForWrites();
    QCOMPARE(recorder.state(), Recorder::State::PausedUnwritable);
    QCOMPARE(recorder.kept(), 0);
    QCOMPARE(readAll(cam), QByteArray("not a folder"));

    QFile::remove(cam);
    const QDateTime when = at("2026-12-19T08:00:01.000");
    recorder.picture("zero", when);  // not taken for the one before it
    recorder.picture("one", when);
    recorder.picture("one", when.addSecs(1));  // byte-identical
    recorder.picture("two", when.addSecs(2));
    recorder.waitForWrites();
    QCOMPARE(recorder.state(), Recorder::State::Recording);
    QCOMPARE(recorder.kept(), 3);
    QCOMPARE(recorder.skipped(), 1);
    QCOMPARE(kept.size(), 3);
    QCOMPARE(filesUnder(cam), QStringList({QStringLiteral("2026-12-19/080001-000.jpg"),
                                           QStringLiteral("2026-12-19/080001-001.jpg"),
                                           QStringLiteral("2026-12-19/080003-000.jpg")}));
    QCOMPARE(readAll(cam + QStringLiteral("/2026-12-19/080001-000.jpg")), QByteArray("zero"));
    QCOMPARE(readAll(cam + QStringLiteral("/2026-12-19/080001-001.jpg")), QByteArray("one"));
    QCOMPARE(readAll(cam + QStringLiteral("/2026-12-19/080003-000.jpg")), QByteArray("two"));
  }

  void killLeavesWholePictures() {
    const QString cam = m_root + QStringLiteral("/Killed-00000000");
    for (int round = 0; round < 3; ++round) {
      QProcess child;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("OVISTO_TEST_RECORD_FOREVER"), cam);
      child.setProcessEnvironment(env);
      child.start(QCoreApplication::applicationFilePath(), {});
      QVERIFY(child.waitForReadyRead(30000));
      QTest::qWait(20 * round);  // kill at different points of a save
      ::kill(pid_t(child.processId()), SIGKILL);
      QVERIFY(child.waitForFinished(10000));
    }
    const QList<recordstore::Picture> pictures =
        recordstore::pictures(recordstore::dayFolder(cam, QDate(2026, 12, 19)));
    QVERIFY(pictures.size() >= 6);
    for (const auto& p : pictures) QVERIFY2(isWhole(readAll(p.path)), qPrintable(p.path));
  }

  void budgetDropsOldestDaysFirst() {
    // Two cams, three days each, 1000 bytes a day; a total of 4000 bytes.
    for (const char* cam : {"A-00000000", "B-00000000"})
      for (const char* day : {"2026-12-10", "2026-12-11", "2026-12-12"})
        writeAll(m_root + u'/' + QLatin1String(cam) + u'/' + QLatin1String(day) +
                     QStringLiteral("/100000-000.jpg"),
                 QByteArray(1000, 'x'));
    // B's oldest day is older than A's.
    writeAll(m_root + QStringLiteral("/B-00000000/2026-12-09/100000-000.jpg"),
             QByteArray(500, 'x'));
    writeAll(m_root + QStringLiteral("/B-00000000/2026-12-09/notes.txt"), "the user's own");
    RecordBudget budget(m_root);
    budget.setTotalBytes(4000);
    budget.scan();
    QCOMPARE(budget.used(), 6500);
    budget.enforce(QDate(2026, 12, 12));
    // B's 9th, then the 10th of both.
    QCOMPARE(budget.used(), 4000);
    QCOMPARE(filesUnder(m_root + QStringLiteral("/A-00000000")),
             QStringList({"2026-12-11/100000-000.jpg", "2026-12-12/100000-000.jpg"}));
    QCOMPARE(filesUnder(m_root + QStringLiteral("/B-00000000")),
             QStringList({"2026-12-09/notes.txt", "2026-12-11/100000-000.jpg",
                          "2026-12-12/100000-000.jpg"}));
    // A file that is not a picture of ours stays.
    QCOMPARE(readAll(m_root + QStringLiteral("/B-00000000/2026-12-09/notes.txt")),
             QByteArray("the user's own"));
    // Read again at the next start, the tally is the same.
    RecordBudget again(m_root);
    again.scan();
    QCOMPARE(again.used(), 4000);
  }

  void budgetLimits_data() {
    QTest::addColumn<int>("maxDays");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("defaults keep 30 days")
        << 30 << qint64(0)
        << QStringList({"2026-11-20/100000-000.jpg", "2026-12-19/100000-000.jpg",
                        "2026-12-19/110000-000.jpg"});
    QTest::newRow("one day") << 1 << qint64(0)
                             << QStringList(
                                    {"2026-12-19/100000-000.jpg", "2026-12-19/110000-000.jpg"});
    // The newest day is thinned out, its newest picture stays.
    QTest::newRow("bytes within today")
        << 0 << qint64(150) << QStringList({"2026-12-19/110000-000.jpg"});
  }
  void budgetLimits() {
    QFETCH(int, maxDays);
    QFETCH(qint64, maxBytes);
    QFETCH(QStringList, left);
    const QString cam = m_root + QStringLiteral("/A-00000000");
    for (const char* file : {"2026-11-19/100000-000.jpg", "2026-11-20/100000-000.jpg",
                             "2026-12-19/100000-000.jpg", "2026-12-19/110000-000.jpg"})
      writeAll(cam + u'/' + QLatin1String(file), QByteArray(100, 'x'));
    RecordBudget budget(m_root);
    if (maxDays != 30 || maxBytes != 0)
      budget.setLimits(QStringLiteral("A-00000000"), {maxDays, maxBytes});
    budget.scan();
    budget.enforce(QDate(2026, 12, 19));
    QCOMPARE(filesUnder(cam), left);
  }

  void defaultTotalIsFiveGigabytes() {
    RecordBudget budget(m_root);
    QCOMPARE(budget.totalBytes(), qint64(5'000'000'000));
    QCOMPARE(budget.limits(QStringLiteral("any")).maxDays, 30);
  }

  void recordingChecksTheBudget() {
    const QString cam = m_root + QStringLiteral("/A-00000000");
    writeAll(cam + QStringLiteral("/2026-12-18/100000-000.jpg"), QByteArray(100, 'x'));
    RecordBudget budget(m_root);
    budget.setTotalBytes(150);
    budget.scan();
    Recorder recorder(cam, &budget);
    recorder.picture(QByteArray(100, 'y'), at("2026-12-19T10:00:00.000"));
    QCOMPARE(filesUnder(cam), QStringList({QStringLiteral("2026-12-19/100000-000.jpg")}));
  }
};

int main(int argc, char** argv) {
  const QString child = qEnvironmentVariable("OVISTO_TEST_RECORD_FOREVER");
  if (!child.isEmpty()) return recordForever(child);
  QCoreApplication app(argc, argv);
  TestRecorder test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_recorder.moc"
