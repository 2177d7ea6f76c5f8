/*
 * Checks how a session runs its start-up steps and how it treats its settings file. Steps run in
 * order and a throwing one is logged without stopping the rest. Settings are empty until load, are
 * then worked on in memory, and reach the disk through save, which refuses when the file was not
 * read whole.
 */
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

#include "app/Session.h"

namespace {

// Gives empty bytes when the file cannot be opened, so a missing file and an empty one look alike
// to the caller.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check in here marks the test as failed but returns only from this helper; the calling
// test goes on.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

}  // namespace

class TestSession : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  QString path() const { return m_dir.filePath(QStringLiteral("pref.ini")); }

 private Q_SLOTS:
  void init() { QFile::remove(path()); }

  void everyStepRunsAndAFailureIsLoggedWithItsReason() {
    QStringList ran;
    // Expected warnings are announced before the run. Each one that does not appear with exactly
    // this text fails the test.
    QTest::ignoreMessage(QtWarningMsg, "start-up, read the list failed: disk on fire");
    QTest::ignoreMessage(QtWarningMsg,
                         "start-up, apply the captions failed: an exception of unknown type");
    Session::run("start-up", {
                                 {"first", [&] { ran << "first"; }},
                                 {"read the list",
                                  [&] {
                                    ran << "list";
                                    throw std::runtime_error("disk on fire");
                                  }},
                                 {"apply the captions",
                                  [&] {
                                    ran << "captions";
                                    // An int carries no message, so the log can only say that the
                                    // type is unknown.
                                    throw 42;
                                  }},
                                 {"last", [&] { ran << "last"; }},
                             });
    QCOMPARE(ran, (QStringList{"first", "list", "captions", "last"}));
  }

  // The file is read at start and written back once: a change made on disk
  // meanwhile does not mix into it, and the lines nobody set stay as they were.
  void readsOnceAndWritesBackWhatItRead() {
    writeAll(path(), "; kept\r\n[VIEW]\r\nLIST=False\r\nODD = spaced\r\n");
    Session session(path());
    QVERIFY(session.settings().value("VIEW", "LIST").isEmpty());  // nothing before load
    session.load();
    writeAll(path(), "[VIEW]\r\nLIST=True\r\nOTHER=1\r\n");
    QCOMPARE(session.settings().value("VIEW", "LIST"), QStringLiteral("False"));
    session.settings().setValue("VIEW", "TB", "True");
    QVERIFY(session.save());
    // OTHER=1, written to disk after load, is gone: save replaces the file with the lines in
    // memory, and the new key TB goes to the end of its section.
    QCOMPARE(readAll(path()),
             QByteArray("; kept\r\n[VIEW]\r\nLIST=False\r\nODD = spaced\r\nTB=True\r\n"));
  }

  void aFileReadOnlyInPartIsNotReplaced() {
    // The two lines take 20 bytes, so the file ends 20 bytes past 16 MiB. Saving the part that was
    // read would cut off the rest, hence save must return false.
    QByteArray big = "[VIEW]\r\nLIST=False\r\n";
    big.append(QByteArray(16 * 1024 * 1024, 'x'));  // past the 16 MiB a settings file may have
    writeAll(path(), big);
    Session session(path());
    session.load();
    session.settings().setValue("VIEW", "LIST", "True");
    QVERIFY(!session.save());
    QCOMPARE(readAll(path()).size(), big.size());
  }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
