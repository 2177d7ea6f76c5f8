/*
 * Tests that a save leaves either the old version of a file or the whole new one. atomicsave::save
 * calls a step hook before it creates, writes, syncs, closes and renames, and the tests use the
 * hook to inject an error or to stop the process. For the kill tests the program starts itself
 * again with --saver: the child saves two versions in turn and reports its steps over stdout, and
 * the parent judges the file left behind. The tests share the program folder.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <cerrno>

#include "common/AtomicSave.h"
#include "common/ProgramDir.h"
#include "support/SaveFaults.h"
#include "support/TmpfsMount.h"

using Step = atomicsave::StepHook::Step;

namespace {

QString path(const QString& name) { return programdir::file(name); }

void put(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

// The text for a missing file sets it apart from an empty one, which the row that saves no bytes
// relies on.
QByteArray contents(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Two versions of a file that span several writes and differ in length, so a
// torn file is told from both.
QByteArray version(char letter, int kib) {
  // The first line is 10 bytes, so version('a', 700) has 10 + 700 * 1024 = 716810 bytes and
  // version('b', 300) has 307210.
  QByteArray out = QByteArray("version ") + letter + '\n';
  out += QByteArray(kib * 1024, letter);
  return out;
}

// The saver run in a child process: saves the two versions over the file in
// turn, writing one byte to stdout before each step. With a step number it
// kills itself when that step comes.
class StepReporter final : public atomicsave::StepHook {
 public:
  explicit StepReporter(int killAt) : m_killAt(killAt) {}
  // Returning 0 lets the step go ahead; another value is the error code it fails with. Steps are
  // counted from 0 across all saves, and a killAt of -1 matches none of them.
  int before(Step, const QString&) override {
    // SIGKILL cannot be caught, so no cleanup code runs and the file is left as it was just before
    // the step.
    if (m_step++ == m_killAt) ::raise(SIGKILL);
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "s", 1);
    return 0;
  }

 private:
  int m_killAt;
  int m_step = 0;
};

// Saves b first, then a, b and so on, since i starts at 0 while the parent has put version a
// there. The loop ends with a kill, or with exit code 1 when a save fails.
int runSaver(const QString& file, int killAt) {
  StepReporter reporter(killAt);
  atomicsave::setStepHook(&reporter);
  for (int i = 0;; ++i)
    if (!atomicsave::save(file, i % 2 ? version('a', 700) : version('b', 300))) return 1;
}

}  // namespace

class TestAtomicSave : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Deletes the program folder with all it holds before each row, so a run needs one with nothing
  // in it to keep.
  void init() {
    QDir(programdir::path()).removeRecursively();
    QDir().mkpath(programdir::path());
  }

  void replacesTheWholeFile_data() {
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("new file") << QByteArray() << QByteArray("new\r\n");
    QTest::newRow("shorter than the old") << QByteArray(5000, 'o') << QByteArray("new");
    // Saving no bytes leaves an empty file here, unlike listfile::write, which deletes it.
    QTest::newRow("empty") << QByteArray("old") << QByteArray();
    QTest::newRow("several writes") << QByteArray("old") << version('x', 1500);
  }
  void replacesTheWholeFile() {
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, bytes);
    const QString file = path(QStringLiteral("list.dat"));
    if (!old.isEmpty()) put(file, old);
    const atomicsave::Result result = atomicsave::save(file, bytes);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(contents(file), bytes);
    QCOMPARE(SaveFaults::leftOvers(programdir::path()), QStringList());
  }

  void failedStepKeepsTheOldFile_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("code");
    QTest::newRow("create, disk full") << Step::Create << ENOSPC;
    QTest::newRow("write, disk full") << Step::Write << ENOSPC;
    QTest::newRow("write, quota") << Step::Write << EDQUOT;
    QTest::newRow("sync, I/O error") << Step::Sync << EIO;
    QTest::newRow("close, disk full") << Step::Close << ENOSPC;
    QTest::newRow("rename, read-only") << Step::Rename << EROFS;
  }
  void failedStepKeepsTheOldFile() {
    QFETCH(Step, step);
    QFETCH(int, code);
    const QString file = path(QStringLiteral("pref.ini"));
    const QByteArray old = "[VIEW]\r\nLIST=True\r\n";
    put(file, old);
    SaveFaults faults(step, code);
    const atomicsave::Result result = atomicsave::save(file, version('n', 600));
    QVERIFY(!result);
    QCOMPARE(faults.failed(), 1);
    QCOMPARE(result.error, qt_error_string(code));
    QCOMPARE(contents(file), old);
    QCOMPARE(SaveFaults::leftOvers(programdir::path()), QStringList());
  }

  void laterWriteFailsToo() {
    // The first chunk goes through, the second finds the disk full.
    struct SecondWrite final : atomicsave::StepHook {
      int writes = 0;
      int before(Step step, const QString&) override {
        return step == Step::Write && ++writes == 2 ? ENOSPC : 0;
      }
    } hook;
    atomicsave::setStepHook(&hook);
    const QString file = path(QStringLiteral("a.ovm"));
    put(file, "old movie");
    const atomicsave::Result result = atomicsave::save(file, version('m', 900));
    // Taken off before the checks, because a QCOMPARE that fails returns at once and would leave
    // the hook pointing at a local that is gone.
    atomicsave::setStepHook(nullptr);
    QCOMPARE(result.error, QStringLiteral("No space left on device"));
    QCOMPARE(contents(file), QByteArray("old movie"));
    QCOMPARE(SaveFaults::leftOvers(programdir::path()), QStringList());
  }

  void reasonsFromTheSystem_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder")
        << path(QStringLiteral("no/such/list.dat")) << "No such file or directory";
    QTest::newRow("a folder") << programdir::path() << "Is a directory";
    QTest::newRow("no name") << QString() << "No such file or directory";
    // The system would let a rename replace a pipe with a plain file, so save refuses this target
    // with a text of its own.
    QTest::newRow("a pipe") << path(QStringLiteral("pipe")) << "Not a regular file";
  }
  void reasonsFromTheSystem() {
    QFETCH(QString, target);
    QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600) == 0);
    QTEST(atomicsave::save(target, "x").error, "reason");
    QVERIFY(QFileInfo(programdir::path()).isDir());
    QVERIFY(!QFileInfo(path(QStringLiteral("pipe"))).isFile());  // still the pipe
  }

  void keepsPermissionsAndLinks() {
    const QString real = path(QStringLiteral("real.dat"));
    const QString link = path(QStringLiteral("link.dat"));
    put(real, "old");
    QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(QFile::link(real, link));
    // A rename onto the link's own path would replace the link, so the save has to land on the
    // file it points to. The mode checked below is the one set above.
    QVERIFY(atomicsave::save(link, "new"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contents(real), QByteArray("new"));
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0640);
  }

  void newFileFollowsTheUmask() {
    // 0666 without the bits of 027 is 0640. The old mask is put back before the first check, as a
    // failed check returns and later tests would run with this one.
    const mode_t old = ::umask(027);
    const bool saved = bool(atomicsave::save(path(QStringLiteral("new.dat")), "x"));
    ::umask(old);
    QVERIFY(saved);
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(path(QStringLiteral("new.dat"))).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0640);
  }

  void removeCountsAMissingFileAsRemoved() {
    const QString file = path(QStringLiteral("list.dat"));
    put(file, "x");
    QVERIFY(atomicsave::remove(file));
    QVERIFY(!QFile::exists(file));
    QVERIFY(atomicsave::remove(file));
    put(file, "x");
    QCOMPARE(atomicsave::remove(file + QStringLiteral("/x")).error,
             QStringLiteral("Not a directory"));
  }

  void failureTextNamesFileAndReason() {
    QCOMPARE(atomicsave::failureText(QStringLiteral("/h/list.dat"), {"No space left on device"}),
             QStringLiteral("Could not save /h/list.dat: No space left on device."));
  }

  void temporaryNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ours");
    // A temporary name is the target's name, the tag and six characters at the end. Five
    // characters, a suffix after them or no name before the tag all fail to match.
    QTest::newRow("ours") << "list.dat.ovisto-save-Ab3dE9" << true;
    QTest::newRow("of a dotted name") << "my.pic.jpg.ovisto-save-000000" << true;
    QTest::newRow("plain file") << "list.dat" << false;
    QTest::newRow("too few letters") << "list.dat.ovisto-save-Ab3dE" << false;
    QTest::newRow("something after") << "list.dat.ovisto-save-Ab3dE9.bak" << false;
    QTest::newRow("tag alone") << ".ovisto-save-Ab3dE9" << false;
    QTest::newRow("Qt's own") << "list.dat.Ab3dE9" << false;
  }
  void temporaryNames() {
    QFETCH(QString, name);
    QTEST(atomicsave::isTemporaryName(name), "ours");
  }

  void leftOversOlderThanAMinuteGo() {
    const QString dir = programdir::path();
    const QString old = dir + QStringLiteral("/list.dat.ovisto-save-OLD123");
    const QString fresh = dir + QStringLiteral("/pref.ini.ovisto-save-NEW123");
    const QString other = dir + QStringLiteral("/notes.txt");
    for (const QString& f : {old, fresh, other}) put(f, "x");
    QFile f(old);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-61),
                          QFileDevice::FileModificationTime));
    f.close();
    const QString linked = dir + QStringLiteral("/x.ovisto-save-LINK12");
    QVERIFY(QFile::link(other, linked));
    QCOMPARE(atomicsave::removeLeftOvers(dir), 1);
    QVERIFY(!QFile::exists(old));
    QVERIFY(QFile::exists(fresh));  // a save may still be writing it
    QVERIFY(QFile::exists(other));
    QVERIFY(QFileInfo(linked).isSymLink());
  }

  void fullFileSystem() {
    const QString dir = programdir::path() + QStringLiteral("/small");
    TmpfsMount disk(dir, 256);
    if (!disk.available()) QSKIP(qPrintable(disk.whyNot()));
    const QString file = dir + QStringLiteral("/list.dat");
    const QByteArray old = version('o', 20);
    put(file, old);
    // With the space used up the new version has no room, so the save fails while the old 20 KiB
    // stay readable. Deleting the filler makes room, and the same save succeeds.
    QVERIFY(disk.fill());
    const atomicsave::Result result = atomicsave::save(file, version('n', 40));
    QCOMPARE(result.error, QStringLiteral("No space left on device"));
    QCOMPARE(contents(file), old);
    QCOMPARE(SaveFaults::leftOvers(dir), QStringList());
    QVERIFY(QFile::remove(dir + QStringLiteral("/filler")));
    QVERIFY(atomicsave::save(file, version('n', 40)));
    QCOMPARE(contents(file), version('n', 40));
  }

  // Killed at every step of a save, the file is the old or the new version.
  void killedAtEachStep_data() {
    QTest::addColumn<int>("step");
    // 300 KiB: create, 2 writes, sync, close, rename; 700 KiB: 3 writes.
    for (int step = 0; step < 14; ++step) QTest::addRow("step %d", step) << step;
  }
  void killedAtEachStep() {
    QFETCH(int, step);
    const QString file = path(QStringLiteral("list.dat"));
    put(file, version('a', 700));
    QProcess saver;
    saver.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--saver"), file, QString::number(step)});
    QVERIFY(saver.waitForFinished(10000));
    // A crash exit proves that the kill came; a failed save would end with code 1 as a normal
    // exit.
    QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
    const QByteArray now = contents(file);
    QVERIFY2(now == version('a', 700) || now == version('b', 300), now.left(12).constData());
  }

  void killedAtRandomMoments() {
    const QString file = path(QStringLiteral("list.dat"));
    put(file, version('a', 700));
    QRandomGenerator random(20261218);
    for (int round = 0; round < 40; ++round) {
      QProcess saver;
      saver.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--saver"), file, QStringLiteral("-1")});
      QVERIFY(saver.waitForStarted());
      // Waits for 1 to 59 step bytes and then kills from outside, so the kill can also land inside
      // a step. The file is carried over from round to round.
      const int steps = random.bounded(1, 60);
      while (saver.bytesAvailable() < steps) QVERIFY(saver.waitForReadyRead(10000));
      saver.kill();
      QVERIFY(saver.waitForFinished(10000));
      const QByteArray now = contents(file);
      QVERIFY2(now == version('a', 700) || now == version('b', 300),
               qPrintable(QStringLiteral("round %1: %2").arg(round).arg(now.size())));
    }
  }
};

// This main replaces the QTest macro because the program has two roles. The saver's arguments are
// looked at first, so the child skips the application object and the tests.
int main(int argc, char** argv) {
  if (argc == 4 && qstrcmp(argv[1], "--saver") == 0)
    return runSaver(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
  QCoreApplication app(argc, argv);
  TestAtomicSave test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_atomicsave.moc"
