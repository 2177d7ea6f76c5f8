/*
 * Starts the built program as a separate process in a scratch folder and judges it from outside,
 * by its exit code, its output, the files it leaves and the requests it makes. A typical test
 * writes input files, calls start(), polls serving() until the hand-off socket answers, ends the
 * copy with terminate() and then reads the files back. The wait matters, because a second copy can
 * hand over only to one that already listens. The scratch path decides both the file locations and
 * the socket name, so processes left from one test are killed before the next begins.
 */
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "app/Handoff.h"
#include "common/BuildInfo.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "support/SaveFaults.h"
#include "support/TestHttpServer.h"
#include "support/TmpfsMount.h"

// Runs the real program, as a user or a browser would, in a scratch folder.
class TestEndToEnd : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Each test gets an empty folder, so a file found there afterwards was written by that test or
  // by the program it ran.
  void init() {
    m_home = programdir::path() + QStringLiteral("/run");
    QDir(m_home).removeRecursively();
    QVERIFY(QDir().mkpath(m_home));
  }
  // Runs after failed tests too, when a copy may still be up. It uses kill(), which also ends a
  // process that is stopped or ignores SIGTERM; a survivor would hold the socket name that the
  // next test uses.
  void cleanup() {
    for (QProcess* p : std::as_const(m_running)) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
      delete p;
    }
    m_running.clear();
  }

  void storedFilesSurviveARun() {
    // The names hold bytes that are not valid UTF-8 (\xfc and \x80), and the second record has a
    // line break inside its last field. The file must come back byte for byte, so a save that
    // re-encoded text or split records at line ends would fail.
    const QByteArray list =
        "Cities\xff"
        "Z\xfcrich\xff"
        "cam.example/z.jpg\xff"
        "Sights\xff"
        "Big Ben\xff"
        "https://cam.example/ben.jpg\x01"
        "Cookie: a=b\r\nX: y\xff"
        "Cities\xff"
        "Paris \x80\xff"
        "cam.example:8080/p.jpg\r\n";
    write("list.dat", list);
    // The switches are spelled in several ways on purpose, and the second favourite has an empty
    // name.
    write(
        "pref.ini",
        "[view]\r\nlist=0\r\ntb=-1\r\ngoto=false\r\nnew=0\r\ntray=False\r\nosize=1\r\nontop=no\r\n"
        "[Favorites]\r\ncount=3\r\nname[0]=A\r\nurl[0]=a.example/a.jpg\r\nname[1]=\r\nurl[1]=x\r\n"
        "name[2]=C\r\nurl[2]=c.example/c.jpg\r\n");
    write("lan.ini", "[MAIN]\r\nOPTION=Optionen\r\n");
    write("tt.jpg", "left from a fetch");

    QProcess* first = start({});
    QTRY_VERIFY_WITH_TIMEOUT(serving(), 10000);
    QVERIFY(terminate(first));

    QCOMPARE(read("list.dat"), list);
    const IniFile ini = IniFile::load(file("pref.ini"));
    const QByteArray pref = read("pref.ini");
    const char* keys[] = {"LIST", "TB", "GOTO", "NEW", "TRAY", "OSIZE", "ONTOP"};
    const char* values[] = {"False", "True", "False", "False", "False", "True", "False"};
    // The saved file has upper-case keys and only True or False: "tb=-1" and "osize=1" become
    // True, while "list=0" and "ontop=no" become False. The raw bytes are searched because a
    // lookup through IniFile would not show the spelling on disk.
    for (int i = 0; i < 7; ++i)
      QVERIFY2(pref.contains(QByteArray("\r\n") + keys[i] + "=" + values[i] + "\r\n"), keys[i]);
    const QString fav = QStringLiteral("FAVORITES");
    // The nameless favourite at index 1 is dropped and the later one moves up: COUNT goes from 3
    // to 2, and "C" from index 2 to index 1.
    QCOMPARE(ini.value(fav, QStringLiteral("COUNT")), QStringLiteral("2"));
    QCOMPARE(ini.value(fav, QStringLiteral("NAME[1]")), QStringLiteral("C"));
    QCOMPARE(ini.value(fav, QStringLiteral("URL[1]")), QStringLiteral("c.example/c.jpg"));
    QVERIFY(pref.contains("\r\nCOUNT=2\r\n"));
    QCOMPARE(read("lan.ini"), QByteArray("[MAIN]\r\nOPTION=Optionen\r\n"));
    QVERIFY(!QFile::exists(file("tt.jpg")));  // temporary pictures go at the end
  }

  void unreadableCommandLinesDoNotStopStartUp_data() {
    QTest::addColumn<QString>("argument");
    QTest::newRow("missing movie") << file("gone.ovm");
    QTest::newRow("not a movie") << file("list.dat");
    QTest::newRow("lone quote") << QStringLiteral("\"");
  }
  void unreadableCommandLinesDoNotStopStartUp() {
    QFETCH(QString, argument);
    write("list.dat",
          "Cities\xff"
          "Boston\xff"
          "cam.example/b.jpg\r\n");
    write("gone.ovm", "");
    QFile::remove(file("gone.ovm"));
    QProcess* first = start({argument});
    QTRY_VERIFY_WITH_TIMEOUT(serving(), 10000);
    QVERIFY(terminate(first));
    // The folder had no pref.ini, so finding one with a zero count shows that the copy got through
    // start-up and saved on its way out.
    QVERIFY(read("pref.ini").contains("\r\nCOUNT=0\r\n"));
    QCOMPARE(read("list.dat"), QByteArray("Cities\xff"
                                          "Boston\xff"
                                          "cam.example/b.jpg\r\n"));
  }

  void secondCopyHandsOverAZippedList() {
    write("list.dat",
          "Cities\xff"
          "Boston\xff"
          "cam.example/b.jpg\r\n");
    write("new cams.zip",
          "CAMZTraffic\xff"
          "Bridge\xff"
          "bridge.example/b.jpg\r\n");
    QProcess* first = start({});
    QTRY_VERIFY_WITH_TIMEOUT(serving(), 10000);

    QElapsedTimer clock;
    clock.start();
    // The quotes keep the space in the file name inside one path.
    QProcess* second = start({QLatin1Char('"') + file("new cams.zip") + QLatin1Char('"')});
    QVERIFY(second->waitForFinished(2000));
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // The first copy is still running and saves when it ends, so a pref.ini at this point could
    // only come from the second.
    QVERIFY(!QFile::exists(file("pref.ini")));  // the second copy saved nothing

    QVERIFY(terminate(first));
    // The imported record follows the old one after a \xff, not a line break; the CAMZ mark is
    // gone and the single \r\n stays at the very end.
    QCOMPARE(read("list.dat"), QByteArray("Cities\xff"
                                          "Boston\xff"
                                          "cam.example/b.jpg\xff"
                                          "Traffic\xff"
                                          "Bridge\xff"
                                          "bridge.example/b.jpg\r\n"));
  }

  void firstStartInAnEmptyFolder() {
    QProcess* first = start({});
    QTRY_VERIFY_WITH_TIMEOUT(serving(), 10000);
    // Ctrl+C in a terminal ends it the same way.
    ::kill(pid_t(first->processId()), SIGINT);
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    const IniFile ini = IniFile::load(file("pref.ini"));
    for (const char* key : {"LIST", "TB", "GOTO", "NEW", "TRAY"})
      QCOMPARE(ini.value(QStringLiteral("VIEW"), QLatin1String(key)), QStringLiteral("True"));
    for (const char* key : {"OSIZE", "ONTOP"})
      QCOMPARE(ini.value(QStringLiteral("VIEW"), QLatin1String(key)), QStringLiteral("False"));
    QCOMPARE(ini.value(QStringLiteral("FAVORITES"), QStringLiteral("COUNT")), QStringLiteral("0"));
    const QByteArray list = read("list.dat");
    QVERIFY(
        list.startsWith("Cities\xff"
                        "NewYork, NY\xff"));
    // Twelve cams of three fields make 36 fields, and with one \xff between neighbours that is 35
    // separators.
    QCOMPARE(list.count('\xff'), 12 * 3 - 1);
  }

  // Ended from outside on a full disk: nothing is lost, and standard error
  // says what could not be saved.
  void terminatedOnAFullDisk() {
    // The small disk goes over the scratch folder before the files are written, so that they lie
    // on it. Where it cannot be mounted, the test is skipped.
    TmpfsMount disk(m_home, 256);
    if (!disk.available()) QSKIP(qPrintable(disk.whyNot()));
    const QByteArray list =
        "Cities\xff"
        "Boston\xff"
        "cam.example/b.jpg\r\n";
    const QByteArray pref = "[VIEW]\r\nLIST=True\r\n";
    write("list.dat", list);
    write("pref.ini", pref);
    QProcess* first = start({}, QProcess::SeparateChannels);
    QTRY_VERIFY_WITH_TIMEOUT(serving(), 10000);
    // Filled only once the copy is up, so that start-up has its space and it is the save at the
    // end that fails.
    QVERIFY(disk.fill());
    // Failing to save does not change the exit code: terminate() still demands 0.
    QVERIFY(terminate(first));
    QCOMPARE(read("list.dat"), list);
    QCOMPARE(read("pref.ini"), pref);
    // A save that broke off must not leave a partial file beside the untouched originals.
    QCOMPARE(SaveFaults::leftOvers(m_home), QStringList());
    const QString said = QString::fromLocal8Bit(first->readAllStandardError());
    for (const char* name : {"pref.ini", "list.dat"})
      QVERIFY2(said.contains(QStringLiteral("Could not save %1: No space left on device.\n")
                                 .arg(file(QLatin1String(name)))),
               qPrintable(said));
  }

  // A hand-off folder that others may enter is not used: the copy runs on
  // its own and says why.
  void openHandoffFolderTurnsTheHandoffOff() {
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("ovisto-%1").arg(::geteuid()));
    QVERIFY(QDir().mkdir(folder));
    // Set explicitly because the mode mkdir gives depends on the umask. Qt keeps one hex digit
    // each for owner, user, group and others, so 0x7777 gives mode 0777 on disk.
    QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7777)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without XDG_RUNTIME_DIR the program falls back to a folder under TMPDIR, which here is the
    // open one made above.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    write("list.dat",
          "Cities\xff"
          "Boston\xff"
          "cam.example/b.jpg\r\n");
    QProcess* first = start({}, QProcess::SeparateChannels, env);
    QByteArray said;
    // serving() cannot be used here, since this copy makes no socket, so the warning itself is the
    // sign of life. Each read empties the channel, so the pieces are gathered in "said".
    QTRY_VERIFY_WITH_TIMEOUT((said += first->readAllStandardError()).contains("no hand-off"),
                             10000);
    // The message may arrive in parts; this waits for its end before the whole text is compared.
    QTRY_VERIFY((said += first->readAllStandardError()).contains("(mode 0777)\n"));
    QVERIFY2(QString::fromLocal8Bit(said).contains(
                 QStringLiteral("Ovisto: no hand-off between copies: %1 can be entered by other "
                                "users (mode 0777)\n")
                     .arg(folder)),
             said.constData());
    QVERIFY(QDir(folder).isEmpty());  // no socket was made there
    QVERIFY(terminate(first));
    QVERIFY(read("pref.ini").contains("\r\nCOUNT=0\r\n"));
  }

  // Options are answered at once: no window, no start-up, no hand-off.
  void optionsAreAnsweredWithoutStarting_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    const QByteArray usage = "Usage: ovisto [URL | PATH]\n";
    const QByteArray version = "Ovisto " + buildinfo::version().toLatin1() + "\n";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QByteArray();
    QTest::newRow("-h, then a path") << QStringList{"-h", "a.ovm"} << 0 << usage << QByteArray();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QByteArray();
    QTest::newRow("after a toolkit option")
        << QStringList{"-platform", "offscreen", "--version"} << 0 << version << QByteArray();
    // An unknown option exits with 2 and puts the usage text on standard error, leaving standard
    // output empty.
    QTest::newRow("unknown long option")
        << QStringList{"--bogus"} << 2 << QByteArray()
        << QByteArray("ovisto: unknown option --bogus\n\n") + usage;
    QTest::newRow("unknown short option") << QStringList{"-x", "a.ovm"} << 2 << QByteArray()
                                          << QByteArray("ovisto: unknown option -x\n\n") + usage;
    QTest::newRow("--help=1 is no --help")
        << QStringList{"--help=1"} << 2 << QByteArray()
        << QByteArray("ovisto: unknown option --help=1\n\n") + usage;
  }
  void optionsAreAnsweredWithoutStarting() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    // Something listens where a running copy would: nothing may reach it.
    QLocalServer listener;
    // A socket file left by a killed copy would make listen() fail.
    QLocalServer::removeServer(serverName());
    QVERIFY(listener.listen(serverName()));
    QProcess* p = start(arguments, QProcess::SeparateChannels);
    QVERIFY(p->waitForFinished(10000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), exitCode);
    const QByteArray stdOut = p->readAllStandardOutput();
    const QByteArray stdErr = p->readAllStandardError();
    QVERIFY2(stdOut.startsWith(out), stdOut.constData());
    // Every text starts with an empty one, so the check above proves nothing when no output is
    // expected; emptiness needs its own comparison.
    if (out.isEmpty()) QCOMPARE(stdOut, QByteArray());
    QVERIFY2(stdErr.startsWith(err), stdErr.constData());
    if (err.isEmpty()) QCOMPARE(stdErr, QByteArray());
    QVERIFY(!listener.hasPendingConnections());
    // hasPendingConnections() knows only connections already taken in. This call also looks at the
    // socket itself, and with a timeout of 0 it does not wait.
    QVERIFY(!listener.waitForNewConnection(0));
    QCOMPARE(QDir(m_home).entryList(QDir::Files), QStringList());  // nothing started
  }

  void addressOnTheCommandLineIsFetched_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("quoted");
    QTest::newRow("http") << QStringLiteral("http://") << false;
    QTest::newRow("HTTP in capitals, quoted") << QStringLiteral("HTTP://") << true;
  }
  void addressOnTheCommandLineIsFetched() {
    QFETCH(QString, scheme);
    QFETCH(bool, quoted);
    TestHttpServer server;
    // The reply can be a 404 because the test needs only the request to arrive, not a picture.
    server.enqueue({TestHttpServer::send(TestHttpServer::response(404, "gone", "text/plain"))});
    QString address = scheme + server.hostPort() + QStringLiteral("/street.jpg");
    if (quoted) address = QLatin1Char('"') + address + QLatin1Char('"');
    QProcess* first = start({address});
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() == 1, 10000);
    QVERIFY(server.requests().constFirst().startsWith("GET /street.jpg HTTP/1.0\r\n"));
    // No list.dat was there at the start, so the one saved now must begin with the built-in cams.
    QVERIFY(terminate(first));
    // An address is no cam list: nothing was imported.
    QVERIFY(read("list.dat")
                .startsWith("Cities\xff"
                            "NewYork, NY\xff"));
  }

  void secondCopyHandsOverAnAddress() {
    TestHttpServer server;
    server.enqueue({TestHttpServer::send(TestHttpServer::response(404, "gone", "text/plain"))});
    QProcess* first = start({});
    QTRY_VERIFY_WITH_TIMEOUT(serving(), 10000);
    // This copy must exit with 0 after passing the address on, and the single request must then
    // come from the first copy.
    QProcess* second =
        start({QStringLiteral("http://") + server.hostPort() + QStringLiteral("/b.jpg")});
    QVERIFY(second->waitForFinished(5000));
    QCOMPARE(second->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() == 1, 10000);  // the running copy's fetch
    QVERIFY(server.requests().constFirst().startsWith("GET /b.jpg HTTP/1.0\r\n"));
    QVERIFY(terminate(first));
    QVERIFY(!read("list.dat").contains("b.jpg"));
  }

  void runningCopyThatDoesNotAnswer() {
    QProcess* first = start({});
    QTRY_VERIFY_WITH_TIMEOUT(serving(), 10000);
    // Stopped, it still takes the connection but cannot answer.
    ::kill(pid_t(first->processId()), SIGSTOP);
    QProcess* second =
        start({QStringLiteral("http://127.0.0.1:9/late.jpg")}, QProcess::SeparateChannels);
    // The result is kept and checked only after SIGCONT, because a failing QVERIFY returns at once
    // and would leave the first copy stopped.
    const bool finished = second->waitForFinished(15000);
    ::kill(pid_t(first->processId()), SIGCONT);
    QVERIFY(finished);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    // The code 1 sets this case apart from a hand-over that worked (0) and from an unknown option
    // (2).
    QCOMPARE(second->exitCode(), 1);
    // (The toolkit may warn first, about the environment.)
    const QByteArray err = second->readAllStandardError();
    QVERIFY2(err.endsWith("\nOvisto is running but did not answer\n") ||
                 err == "Ovisto is running but did not answer\n",
             err.constData());
    QCOMPARE(second->readAllStandardOutput(), QByteArray());
    // No second copy started: it wrote none of the running copy's files.
    QVERIFY(!QFile::exists(file("pref.ini")));
    QVERIFY(!QFile::exists(file("list.dat")));
    // Once continued, the first copy must still end in good order and save its files.
    QVERIFY(terminate(first));
    QVERIFY(QFile::exists(file("pref.ini")));
  }

 private:
  // Built with the program's own functions, so both sides arrive at the same name. The socket
  // folder comes from the test's environment, which start() passes on unless a caller gives
  // another.
  QString serverName() const {
    return handoff::socketPath(handoff::socketFolder(), QDir::cleanPath(m_home));
  }
  QString file(const QString& name) const { return m_home + QLatin1Char('/') + name; }
  void write(const QString& name, const QByteArray& bytes) {
    QFile f(file(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A file that is missing or cannot be opened reads as empty, so a check for content then simply
  // fails.
  QByteArray read(const QString& name) {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Returns without waiting for the program to be up; callers wait on serving(), a request or the
  // exit. By default standard error goes through to the test's own, so a test that reads it must
  // ask for SeparateChannels. The process belongs to m_running and cleanup() deletes it, so
  // callers must not.
  QProcess* start(const QStringList& args,
                  QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
                  QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    auto* p = new QProcess;
    env.insert(QStringLiteral("OVISTO_HOME"), m_home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(channels);
    p->start(QStringLiteral(OVISTO_BINARY), args);
    m_running.append(p);
    return p;
  }

  // The running copy answers on its hand-off socket once it is up.
  bool serving() const {
    QLocalSocket probe;
    probe.connectToServer(handoff::socketPath(handoff::socketFolder(), QDir::cleanPath(m_home)));
    // Waits at most 200 ms, as callers repeat the probe. It connects and leaves without sending
    // anything, which the running copy has to put up with.
    return probe.waitForConnected(200);
  }

  // True only if the program ends within ten seconds, of its own accord and with code 0. A process
  // that SIGTERM simply killed would report a crash exit, so this also proves that the signal is
  // handled.
  static bool terminate(QProcess* p) {
    p->terminate();  // SIGTERM
    return p->waitForFinished(10000) && p->exitStatus() == QProcess::NormalExit &&
           p->exitCode() == 0;
  }

  // Set by init(); file paths, OVISTO_HOME and the socket name all derive from it.
  QString m_home;
  QList<QProcess*> m_running;
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
