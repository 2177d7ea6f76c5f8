/*
 * Runs the ovisto-directory program the way an operator would and judges it by its exit code, its
 * output and the files it leaves. Each test starts from an empty database; those that need tables
 * get them from an import, which may be of an empty list. One-off commands run to their end
 * through command(), while tests of a live server keep a fixture::Server and stop it, or let its
 * destructor do so.
 */
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "ServerFixture.h"
#include "camlist/ListFile.h"

using fixture::command;
using fixture::Run;

class TestOperator : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QString db;

  // Failure ends the program with qFatal, because QVERIFY cannot be used in a function that
  // returns a value. The file is closed when the function returns, so a command given the path
  // reads all of it.
  QString writeList(const QString& name, const std::vector<listfile::Record>& records,
                    bool zipped) {
    QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(listfile::encode(records, zipped));
    return path;
  }

 private Q_SLOTS:
  // Runs before every test, and for a test with a data table before every row.
  void init() {
    QVERIFY(dir.isValid());
    // The directory is shared by all the tests, so the SQLite file of the last one has to go. On
    // PostgreSQL freshDatabase() empties the schema instead.
    QFile::remove(dir.filePath("directory.db"));
    db = fixture::freshDatabase(dir);
  }

  void importThenExportGivesTheSameCams_data() {
    QTest::addColumn<bool>("zipped");
    QTest::newRow("list.dat") << false;
    QTest::newRow("zipped cam list") << true;
  }
  void importThenExportGivesTheSameCams() {
    QFETCH(bool, zipped);
    const std::vector<listfile::Record> cams = {
        {"Animals", "Zoo", "http://zoo.example/a.jpg"},
        {"Cities", QString::fromUtf8("Zürich €"), "zh.example/b.jpg"},
        {"My own", "With header", QString("http://h.example/c.jpg") + QChar(1) + "Cookie: a=1"},
    };
    const Run imported = command({"import", writeList("in", cams, zipped), "--db", db});
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(imported.out, QString("imported 3 cams (0 already listed, 0 skipped)\n"));
    // A cam that is listed already is counted as such and not as skipped; the 3 published cams
    // below show that it was not added twice.
    QCOMPARE(command({"import", writeList("again", {cams[0]}, zipped), "--db", db}).out,
             QString("imported 0 cams (1 already listed, 0 skipped)\n"));

    const QString out = dir.filePath("out.zip");
    // The target exists already, so the export has to replace what it holds.
    QVERIFY(listfile::write(out, "old bytes"));
    const Run exported = command({"export", out, "--db", db});
    QCOMPARE(exported.exitCode, 0);
    const listfile::Parsed back = listfile::parse(listfile::readFile(out), true);
    // A wrong size leaves the test here, which keeps the indexes below in range.
    QCOMPARE(back.records.size(), cams.size());
    for (size_t i = 0; i < cams.size(); ++i) {
      QCOMPARE(back.records[i].category, cams[i].category);
      QCOMPARE(back.records[i].name, cams[i].name);
      QCOMPARE(back.records[i].urlField, cams[i].urlField);
    }
    const Run stats = command({"stats", "--db", db});
    QVERIFY2(stats.out.contains("published 3\npending 0\n"), qPrintable(stats.out));
    QVERIFY(stats.out.contains("category Animals 1\n"));
  }

  // The exit code is 2 for a call that is badly formed and 1 for a proper one that fails. DB and
  // OUT stand in for values filled in later, because the table is built before init() has made the
  // row's database.
  void failuresSayWhy_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList{} << 2 << "no command given";
    QTest::newRow("unknown command") << QStringList{"drop"} << 2 << "unknown command drop";
    QTest::newRow("missing argument") << QStringList{"approve"} << 2 << "wrong number of arguments";
    QTest::newRow("option without value") << QStringList{"stats", "--db"} << 2 << "needs a value";
    QTest::newRow("unknown option") << QStringList{"stats", "--force"} << 2 << "unknown option";
    QTest::newRow("ID not a number")
        << QStringList{"approve", "x", "--db", "DB"} << 2 << "wants the ID";
    QTest::newRow("no such ID") << QStringList{"approve", "42", "--db", "DB"} << 1
                                << "no waiting cam has ID 42";
    QTest::newRow("reject no such ID")
        << QStringList{"reject", "42", "--db", "DB"} << 1 << "no waiting cam has ID 42";
    QTest::newRow("remove unknown")
        << QStringList{"remove", "http://x/y.jpg", "--db", "DB"} << 1 << "no published cam";
    QTest::newRow("import missing file")
        << QStringList{"import", "/nonexistent/l.dat", "--db", "DB"} << 1 << "/nonexistent/l.dat";
    QTest::newRow("export nothing")
        << QStringList{"export", "OUT", "--db", "DB"} << 1 << "no published cams";
    QTest::newRow("bench without count") << QStringList{"bench", "--db", "DB"} << 2 << "--cams";
    QTest::newRow("bad listen") << QStringList{"serve", "--listen", "here", "--db", "DB"} << 2
                                << "HOST:PORT";
    QTest::newRow("bad metrics listen")
        << QStringList{"serve", "--metrics-listen", ":9090", "--db", "DB"} << 2 << "HOST:PORT";
    QTest::newRow("unknown database")
        << QStringList{"stats", "--db", "mysql://x"} << 1 << "unknown database address";
    // A file that is named must exist. Making a new one on start is kept for the default database,
    // tested below.
    QTest::newRow("missing SQLite file")
        << QStringList{"serve", "--db", "sqlite:/nonexistent/d.db"} << 1 << "no such file";
    QTest::newRow("unreachable PostgreSQL")
        << QStringList{"serve", "--db", "postgresql://nobody@127.0.0.1:1/none"} << 1
        << "cannot use the database postgresql://nobody@127.0.0.1:1/none";
  }
  void failuresSayWhy() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // An empty import makes the database.
    QCOMPARE(command({"import", writeList("empty", {}, false), "--db", db}).exitCode, 0);
    // Replaces the text anywhere in an argument, but case counts, so --db stays as it is. A new
    // row must not have DB or OUT in capitals for another purpose.
    args.replaceInStrings("DB", db);
    args.replaceInStrings("OUT", dir.filePath("o.zip"));
    const Run r = command(args);
    QCOMPARE(r.exitCode, exitCode);
    // Errors go to stderr under the program's name.
    QVERIFY2(r.err.startsWith("ovisto-directory: ") && r.err.contains(message), qPrintable(r.err));
    // A failed export must leave no file behind.
    QVERIFY(!QFile::exists(dir.filePath("o.zip")));
  }

  void helpListsEveryOption() {
    const Run r = command({"--help"});
    QCOMPARE(r.exitCode, 0);
    // A new command or option belongs in this list too.
    for (const char* text : {"serve",
                             "pending",
                             "--refused",
                             "approve",
                             "reject",
                             "remove",
                             "stats",
                             "import",
                             "export",
                             "bench",
                             "--db",
                             "--listen",
                             "--threads",
                             "--trusted-proxy",
                             "--metrics-listen",
                             "--operator-listen",
                             "--operator-token",
                             "--allow-private",
                             "--request-timeout-ms",
                             "--check-timeout-ms",
                             "--cams",
                             "--help",
                             "127.0.0.1:8080"})
      QVERIFY2(r.out.contains(text), text);
    // Help that was asked for goes to stdout and is no error.
    QCOMPARE(r.err, QString());
  }

  // A fresh install serves an empty directory at once.
  void serveMakesTheDefaultDatabaseOnFirstStart() {
    if (fixture::onPostgresql()) QSKIP("the default database is a file");
    QTemporaryDir home;
    const QByteArray before = qgetenv("OVISTO_HOME");
    // The server inherits the variable from this process. The directories new and ovisto do not
    // exist, so the server has to make both.
    qputenv("OVISTO_HOME", home.filePath("new/ovisto").toLocal8Bit());
    fixture::Server server;
    // With an empty address the fixture leaves out --db, and the server uses its default.
    const bool started = server.start(QString());
    // Put back before the check, because a failing QVERIFY leaves the function at once.
    qputenv("OVISTO_HOME", before);
    QVERIFY(started);
    QVERIFY(QFile::exists(home.filePath("new/ovisto/directory.db")));
    server.stop();
    const Run stats =
        command({"stats", "--db", "sqlite:" + home.filePath("new/ovisto/directory.db")});
    QVERIFY2(stats.out.contains("published 0\npending 0\n"), qPrintable(stats.out));
  }

  void healthSaysWhetherTheDatabaseAnswers() {
    if (fixture::onPostgresql()) QSKIP("a file that goes away is SQLite's");
    QCOMPARE(command({"import", writeList("empty", {}, false), "--db", db}).exitCode, 0);
    fixture::Server server;
    // The health check is answered on the metrics listener, so that one has to be asked for.
    QVERIFY(server.start(db, {"--metrics-listen", "127.0.0.1:0"}));
    // Returns the raw answer, read until the server closes the connection, or nothing if it cannot
    // connect.
    const auto health = [&] {
      QTcpSocket s;
      s.connectToHost("127.0.0.1", server.metricsPort());
      if (!s.waitForConnected(5000)) return QByteArray();
      s.write("GET /healthz HTTP/1.0\r\n\r\n");
      QByteArray got;
      while (s.waitForReadyRead(5000)) got += s.readAll();
      return got;
    };
    // Checked while the file is there, so the 503 below can be put down to its removal.
    QVERIFY(health().startsWith("HTTP/1.0 200"));
    // The -wal and -shm files belong to SQLite's write-ahead log. On Linux a deleted file stays
    // usable through handles that are already open, so the server may answer well for a while.
    for (const char* suffix : {"", "-wal", "-shm"})
      QFile::remove(dir.filePath(QString("directory.db") + suffix));
    // Each database thread finds the file gone when it next connects.
    QByteArray got;
    for (int i = 0; i < 50 && !got.startsWith("HTTP/1.0 503"); ++i) got = health();
    QVERIFY2(got.startsWith("HTTP/1.0 503"), got.constData());
  }

  void aLockedSqliteFileStopsServe() {
    if (fixture::onPostgresql()) QSKIP("a file lock is SQLite's");
    QCOMPARE(command({"import", writeList("empty", {}, false), "--db", db}).exitCode, 0);
    {
      QSqlDatabase lock = QSqlDatabase::addDatabase("QSQLITE", "lock");
      lock.setDatabaseName(dir.filePath("directory.db"));
      QVERIFY(lock.open());
      QSqlQuery q(lock);
      // In write-ahead mode readers get past an exclusive transaction; with a rollback journal
      // they are shut out as well.
      QVERIFY(q.exec("PRAGMA journal_mode=DELETE") || true);
      QVERIFY(q.exec("BEGIN EXCLUSIVE"));
      // Started while the transaction is open, so serve meets the lock and has to give up by
      // itself.
      const Run r = command({"serve", "--db", db, "--listen", "127.0.0.1:0"});
      QCOMPARE(r.exitCode, 1);
      QVERIFY2(r.err.contains("locked"), qPrintable(r.err));
      q.exec("ROLLBACK");
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection that is removed, hence the block
    // around them.
    QSqlDatabase::removeDatabase("lock");
  }

  void aPortInUseStopsServe() {
    QCOMPARE(command({"import", writeList("empty", {}, false), "--db", db}).exitCode, 0);
    // Holds a port chosen by the system until the test ends, so it is still taken when serve tries
    // it.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    const Run r =
        command({"serve", "--db", db, "--listen", QString("127.0.0.1:%1").arg(taken.serverPort())});
    QCOMPARE(r.exitCode, 1);
    // The message has to name the address, so the operator sees which listener failed.
    QVERIFY2(r.err.contains("cannot listen on 127.0.0.1"), qPrintable(r.err));
  }
};

QTEST_GUILESS_MAIN(TestOperator)
#include "tst_operator.moc"
