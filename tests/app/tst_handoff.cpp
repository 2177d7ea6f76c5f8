/*
 * Checks the hand-off by which a newly started copy of the program passes its command text to the
 * one already running, over a local socket. The tests cover the text helpers, the choice of the
 * socket's folder, and HandoffServer together with handoff::send. Sending goes through
 * sendFromOtherCopy, which runs the waiting sender on its own thread while the test thread serves
 * events. Where a peer must belong to another user, a forked child becomes nobody and reports
 * through a pipe; those tests are skipped unless run as root.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <future>

#include "app/Handoff.h"
#include "common/ProgramDir.h"

namespace {

// Serves as user and group id; the expected text in folderChecks_data() spells the number out, so
// the two must agree.
constexpr uid_t kNobody = 65534;

sockaddr_un unixAddress(const QString& path) {
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  // qstrncpy ends the copy with a zero even when it has to cut, so a path too long for sun_path
  // would silently name another file.
  qstrncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof(addr.sun_path));
  return addr;
}

// How many bytes reach fd within timeoutMs, until the peer closes; the
// first ones are kept in out. Only system calls, for a forked child.
size_t drain(int fd, int timeoutMs, char* out, size_t room) {
  size_t got = 0;
  pollfd p = {fd, POLLIN, 0};
  char buffer[256];
  // The timeout starts afresh at each wait, so it limits the silence between reads, not the whole
  // time spent here.
  while (::poll(&p, 1, timeoutMs) > 0) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    // Bytes beyond room are counted but not stored. The result can therefore exceed room, and a
    // caller must clamp it before using it as a length.
    for (ssize_t i = 0; i < n && got + size_t(i) < room; ++i) out[got + size_t(i)] = buffer[i];
    got += size_t(n);
  }
  return got;
}

// Runs body in a child process that has become the user nobody; body may
// only make system calls. The child's report comes back through a pipe,
// read while this thread keeps serving its own events.
class AsNobody {
 public:
  template <typename Body>
  explicit AsNobody(Body body) {
    // On failure m_pid stays -1, which started() reports.
    if (::pipe(m_pipe) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(m_pipe[0]);
      // The group has to change first: after giving up root the process may no longer change it.
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
      // The child leaves through _exit, so it neither returns into the test nor runs exit handlers
      // or flushes buffers copied from the parent.
      body(m_pipe[1]);
      ::_exit(0);
    }
    ::close(m_pipe[1]);
  }
  ~AsNobody() {
    // Blocks until the child ends, so a body must finish by itself. The read end is closed only
    // afterwards, as a late report would otherwise hit a broken pipe.
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    ::close(m_pipe[0]);
  }
  bool started() const { return m_pid > 0; }
  // Waits for the child's first byte: it is ready.
  bool ready() {
    char byte = 0;
    // Blocks without serving events, so the child must not need this thread before its first byte.
    // A child that exits early gives end of file, hence false.
    return ::read(m_pipe[0], &byte, 1) == 1;
  }
  // Reads the child's report until it ends, serving events meanwhile.
  QByteArray report() {
    QByteArray got;
    pollfd p = {m_pipe[0], POLLIN, 0};
    for (;;) {
      // Short turns of the event loop alternate with short polls, because the child may be waiting
      // for a server that lives in this thread.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (::poll(&p, 1, 10) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(m_pipe[0], buffer, sizeof(buffer));
      // End of file comes once the child has exited; it can be seen only because the constructor
      // closed the parent's copy of the write end.
      if (n <= 0) return got;
      got.append(buffer, n);
    }
  }

 private:
  int m_pipe[2] = {-1, -1};
  pid_t m_pid = -1;
};

// A folder anyone may enter, so that another user can reach a socket in it.
QString openFolder(QTemporaryDir& dir) {
  ::chmod(QFile::encodeName(dir.path()).constData(), 01777);
  return dir.path();
}

}  // namespace

class TestHandoff : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void normalise_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/tmp/a.ovm"
                           << "/tmp/a.ovm";
    QTest::newRow("quoted") << "\"/tmp/my cams.zip\""
                            << "/tmp/my cams.zip";
    // Only the outermost pair goes, even though these two quotes belong to different words.
    QTest::newRow("two quoted words keep inner quotes") << "\"a b\" \"c\""
                                                        << "a b\" \"c";
    QTest::newRow("quote at one end only") << "\"/tmp/a.zip"
                                           << "\"/tmp/a.zip";
    // One character is both ends at once; taking two off its length would give -1, so this case
    // needs its own care.
    QTest::newRow("lone quote") << "\""
                                << "";
    QTest::newRow("two quotes") << "\"\""
                                << "";
    QTest::newRow("spaces kept") << " x "
                                 << " x ";
  }
  void normalise() {
    QFETCH(QString, command);
    QTEST(handoff::normalise(command), "expected");
  }

  void movieTests_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("atStartup");
    QTest::addColumn<bool>("onHandoff");
    QTest::newRow("movie") << "/tmp/street.ovm" << true << true;
    QTest::newRow("capitals") << "/tmp/STREET.OVM" << true << true;
    // The two tests part here: a bare extension counts as a movie at startup but not on hand-off.
    QTest::newRow("extension alone") << ".ovm" << true << false;
    QTest::newRow("zipped list") << "/tmp/icl.zip" << false << false;
    QTest::newRow("empty") << "" << false << false;
  }
  void movieTests() {
    QFETCH(QString, text);
    QTEST(handoff::isMovieAtStartup(text), "atStartup");
    QTEST(handoff::isMovieOnHandoff(text), "onHandoff");
  }

  void commandTextJoinsWithSingleSpaces() {
    // The arguments are two halves of one quoted path. Joining puts the space back, and the outer
    // quotes stay for normalise() to strip.
    QCOMPARE(handoff::commandText({QStringLiteral("\"/tmp/a"), QStringLiteral("b.zip\"")}),
             QStringLiteral("\"/tmp/a b.zip\""));
    QCOMPARE(handoff::commandText({}), QString());
  }

  void namesDependOnTheProgramDirectory() {
    const QString a = handoff::serverName(QStringLiteral("/home/u/a"));
    QCOMPARE(handoff::serverName(QStringLiteral("/home/u/a")), a);
    QVERIFY(a != handoff::serverName(QStringLiteral("/home/u/b")));
    QVERIFY(a.contains(QString::number(::getuid())));
  }

  void textReachesTheRunningCopy_data() {
    QTest::addColumn<QString>("text");
    // One row has a letter outside ASCII, the other a text that may arrive in several reads; both
    // must come out whole.
    QTest::newRow("path") << QString::fromUtf8("/tmp/caf\u00e9 cams/icl.zip");
    QTest::newRow("long") << QString(20000, QLatin1Char('x'));
  }
  void textReachesTheRunningCopy() {
    QFETCH(QString, text);
    const QString name = uniqueName();
    HandoffServer server;
    QVERIFY(server.listen(name));
    QSignalSpy spy(&server, &HandoffServer::received);
    QVERIFY(sendFromOtherCopy(name, text, 1000));
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), text);
  }

  void emptyTextIsSentButNotDispatched() {
    const QString name = uniqueName();
    HandoffServer server;
    QVERIFY(server.listen(name));
    QSignalSpy spy(&server, &HandoffServer::received);
    QVERIFY(sendFromOtherCopy(name, QString(), 1000));
    // Sent to prove the empty text was passed over: had it been dispatched, it would be first in
    // the spy.
    QVERIFY(sendFromOtherCopy(name, QStringLiteral("next"), 1000));
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("next"));
  }

  void nobodyListening() { QVERIFY(!sendFromOtherCopy(uniqueName(), QStringLiteral("x"), 200)); }

  void oversizedTextIsDropped() {
    const QString name = uniqueName();
    HandoffServer server;
    QVERIFY(server.listen(name));
    QSignalSpy spy(&server, &HandoffServer::received);
    // One character over the limit makes the send fail, and the server must still take the next
    // text.
    QVERIFY(!sendFromOtherCopy(name, QString(HandoffServer::kMaxText + 1, QLatin1Char('y')), 1000));
    QVERIFY(sendFromOtherCopy(name, QStringLiteral("after"), 1000));
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("after"));
  }

  void staleSocketIsReplaced() {
    const QString name = uniqueName();
    // A socket file nobody serves, as a crashed copy leaves it.
    QString path;
    {
      QLocalServer crashed;
      crashed.setSocketOptions(QLocalServer::UserAccessOption);
      QVERIFY(crashed.listen(name));
      path = crashed.fullServerName();
    }
    QFile stale(path);
    if (!stale.exists()) {
      // Closing removed it; make a dead one by hand.
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr = {};
      addr.sun_family = AF_UNIX;
      qstrncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof(addr.sun_path));
      // bind() creates the socket file, and closing the descriptor does not remove it, which
      // leaves a file that refuses connections.
      QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
      ::close(fd);
    }
    QVERIFY(QFile::exists(path));
    // The file alone must not pass for a running copy.
    QVERIFY(!sendFromOtherCopy(name, QStringLiteral("lost"), 200));

    HandoffServer server;
    QVERIFY(server.listen(name));
    QSignalSpy spy(&server, &HandoffServer::received);
    QVERIFY(sendFromOtherCopy(name, QStringLiteral("/tmp/a.zip"), 1000));
    QTRY_COMPARE(spy.size(), 1);
    // Only this user may connect.
    QCOMPARE(QFileInfo(path).permissions() &
                 (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFile::Permissions());
  }

  void liveCopyIsNotTakenOver() {
    const QString name = uniqueName();
    HandoffServer first;
    QVERIFY(first.listen(name));
    HandoffServer second;
    // In contrast to the dead socket file above, a name that is being served is refused.
    QVERIFY(!second.listen(name));
    QVERIFY(first.isListening());
  }

  void folderChecks_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");  // what the reason says; "" when the folder is fine
    QTest::newRow("own, 0700") << "own"
                               << "";
    QTest::newRow("open to the group") << "0750"
                                       << "can be entered by other users (mode 0750)";
    QTest::newRow("open to all") << "1777"
                                 << "can be entered by other users (mode 1777)";
    QTest::newRow("a symbolic link to a good one") << "link"
                                                   << "is a symbolic link";
    QTest::newRow("a plain file") << "file"
                                  << "is not a folder";
    QTest::newRow("missing") << "missing"
                             << "No such file or directory";
    QTest::newRow("of another user") << "nobody"
                                     << "belongs to another user (uid 65534)";
  }
  void folderChecks() {
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir scratch;
    // Target of the "link" kind. It is acceptable itself, so only the link can be the reason for a
    // refusal.
    const QString good = scratch.filePath(QStringLiteral("good"));
    QVERIFY(QDir().mkdir(good));
    ::chmod(QFile::encodeName(good).constData(), 0700);
    // The path under test; for the kind "missing" no branch below creates it.
    const QString folder = scratch.filePath(QStringLiteral("x"));
    const QByteArray f = QFile::encodeName(folder);
    if (kind == QLatin1String("own") || kind == QLatin1String("0750") ||
        kind == QLatin1String("1777") || kind == QLatin1String("nobody")) {
      // The mode is set by a separate chmod, as the umask could take bits away from one given at
      // creation.
      QVERIFY(QDir().mkdir(folder));
      ::chmod(f.constData(), kind == QLatin1String("0750")   ? 0750
                             : kind == QLatin1String("1777") ? 01777
                                                             : 0700);
      // The mode is 0700 by now, so the owner is the only thing left to object to.
      if (kind == QLatin1String("nobody") &&
          (::geteuid() != 0 || ::chown(f.constData(), kNobody, kNobody) != 0))
        QSKIP("only root can give a folder to another user");
    } else if (kind == QLatin1String("link")) {
      QVERIFY(QFile::link(good, folder));
    } else if (kind == QLatin1String("file")) {
      QFile plain(folder);
      QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    const QString why = handoff::folderProblem(folder);
    if (problem.isEmpty()) {
      QCOMPARE(why, QString());
    } else {
      // Only the two ends are checked: the reason starts with the folder and closes with the
      // problem, and the wording between them is free.
      QVERIFY2(why.startsWith(folder) && why.endsWith(problem), qPrintable(why));
    }
  }

  void socketFolderIsTheRuntimeFolderElseOurOwn() {
    QTemporaryDir scratch;
    const QString runtime = scratch.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    // The environment belongs to the whole process, so both values are kept and put back at the
    // end.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // Starts out filled, so that the compare below shows that success clears it.
    QString problem = QStringLiteral("unset");
    QCOMPARE(handoff::socketFolder(&problem), runtime);
    QCOMPARE(problem, QString());

    // Without a runtime folder: one of our own in the temporary folder, 0700.
    qunsetenv("XDG_RUNTIME_DIR");
    // Moves the temporary folder into the scratch directory, away from any folder the user really
    // has.
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    const QString own = scratch.filePath(QStringLiteral("ovisto-%1").arg(::geteuid()));
    QCOMPARE(handoff::socketFolder(&problem), own);
    struct stat st = {};
    // The call above has created the folder. lstat does not follow links, so a link in its place
    // would show its own mode.
    QCOMPARE(::lstat(QFile::encodeName(own).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);

    // Someone opened it up (or made it before us): no hand-off, and why.
    ::chmod(QFile::encodeName(own).constData(), 0777);
    // A folder that is already there is checked but not repaired: the result is empty and the
    // reason is given.
    QCOMPARE(handoff::socketFolder(&problem), QString());
    QVERIFY2(problem.contains(QStringLiteral("can be entered by other users")),
             qPrintable(problem));
    QDir(own).removeRecursively();
    // The link leads to a folder accepted earlier in this test, so it is refused for being a link
    // and not for its target.
    QVERIFY(QFile::link(runtime, own));
    QCOMPARE(handoff::socketFolder(&problem), QString());
    QVERIFY2(problem.endsWith(QStringLiteral("is a symbolic link")), qPrintable(problem));

    // A folder too deep for a socket's address.
    const QString deep = runtime + QLatin1Char('/') + QString(90, QLatin1Char('d'));
    // The last name alone takes 90 bytes. The scratch path, "/run/" and the socket's own name come
    // on top, to exceed the 108 bytes that Linux gives sun_path.
    QVERIFY(QDir().mkdir(deep));
    ::chmod(QFile::encodeName(deep).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    QCOMPARE(handoff::socketFolder(&problem), QString());
    QVERIFY2(problem.endsWith(QStringLiteral("is too long a path for a socket")),
             qPrintable(problem));

    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    // qputenv turns a null value into an empty variable, so one that was not set before has to be
    // removed again.
    if (oldRuntime.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", oldTemp);
    if (oldTemp.isNull()) qunsetenv("TMPDIR");
  }

  // A socket that takes connections but never greets as a running copy does
  // gets no path; a new copy then takes its name.
  void socketThatNeverAnswersRightGetsNoPath_data() {
    QTest::addColumn<QByteArray>("greeting");
    QTest::newRow("silent") << QByteArray();
    QTest::newRow("wrong words") << QByteArray("HELLO\n");
    QTest::newRow("only the answer byte") << QByteArray(1, handoff::kReceived);
    QTest::newRow("another version") << QByteArray("OVISTO-HANDOFF-2\n");
  }
  void socketThatNeverAnswersRightGetsNoPath() {
    QFETCH(QByteArray, greeting);
    QTemporaryDir scratch;
    // A full path as the name puts the socket right there, inside the scratch directory.
    const QString name = scratch.filePath(QStringLiteral("sock"));
    QLocalServer planted;
    QVERIFY(planted.listen(name));
    QByteArray heard;
    // Runs in this thread while sendFromOtherCopy() serves events, so heard needs no lock.
    connect(&planted, &QLocalServer::newConnection, this, [&] {
      QLocalSocket* s = planted.nextPendingConnection();
      s->write(greeting);
      connect(s, &QLocalSocket::readyRead, this, [&heard, s] { heard += s->readAll(); });
    });
    QVERIFY(!sendFromOtherCopy(name, QStringLiteral("/home/u/secret.zip"), 300));
    // One more turn, so that bytes still on their way are counted too.
    QCoreApplication::processEvents();
    QVERIFY2(!heard.contains("secret"), heard.constData());
    // Stricter than the check above: the sender may not write a single byte before it has seen the
    // right greeting.
    QCOMPARE(heard, QByteArray());
  }

  void fileAtTheSocketPathIsReplaced() {
    QTemporaryDir scratch;
    const QString name = scratch.filePath(QStringLiteral("sock"));
    QFile plantedFile(name);
    QVERIFY(plantedFile.open(QIODevice::WriteOnly));
    plantedFile.write("planted");
    plantedFile.close();
    QVERIFY(!sendFromOtherCopy(name, QStringLiteral("x"), 200));
    HandoffServer server;
    // An ordinary file in the way must not keep a new copy from serving under this name.
    QVERIFY(server.listen(name));
    QSignalSpy spy(&server, &HandoffServer::received);
    QVERIFY(sendFromOtherCopy(name, QStringLiteral("/tmp/a.zip"), 1000));
    QTRY_COMPARE(spy.size(), 1);
  }

  void pathNeverGoesToAnotherUsersSocket() {
    if (::geteuid() != 0) QSKIP("needs root to run a peer as another user");
    QTemporaryDir scratch;
    const QString name = openFolder(scratch) + QStringLiteral("/sock");
    // Filled in before the fork, because the child may only make system calls.
    const sockaddr_un addr = unixAddress(name);
    // nobody listens there, greets as we do and reports what it hears.
    AsNobody holder([&addr](int report) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
          ::listen(fd, 4) != 0)
        ::_exit(3);
      ::chmod(addr.sun_path, 0777);
      // The byte ready() waits for. It goes out only after listen() has succeeded, so the first
      // send cannot come too early.
      [[maybe_unused]] ssize_t n = ::write(report, "L", 1);
      // The child ends after two connections: one from the send below, the other while the new
      // server takes over the name. Without the second it would stay in accept() and report()
      // would not return.
      for (int i = 0; i < 2; ++i) {
        const int peer = ::accept(fd, nullptr, nullptr);
        n = ::write(peer, handoff::kHello, sizeof(handoff::kHello) - 1);
        char heard[256];
        const size_t got = drain(peer, 1000, heard, sizeof(heard));
        // drain() may count more than it stored, hence the clamp.
        n = ::write(report, heard, got < sizeof(heard) ? got : sizeof(heard));
        ::close(peer);
      }
    });
    QVERIFY(holder.started());
    QVERIFY(holder.ready());
    // The greeting is the right one here, so the refusal has to rest on which user runs the peer.
    QVERIFY(!sendFromOtherCopy(name, QStringLiteral("/root/secret.zip"), 1000));
    // A new copy takes the name from the other user; still no path goes out.
    HandoffServer server;
    QVERIFY(server.listen(name));
    QVERIFY(server.isListening());
    // Returns once the child has served both peers and exited; the L was already taken by ready().
    const QByteArray heard = holder.report();
    QVERIFY2(!heard.contains("secret"), heard.constData());
  }

  void anotherUsersTextIsDropped() {
    if (::geteuid() != 0) QSKIP("needs root to run a peer as another user");
    QTemporaryDir scratch;
    const QString name = openFolder(scratch) + QStringLiteral("/sock");
    HandoffServer server;
    QVERIFY(server.listen(name));
    ::chmod(QFile::encodeName(name).constData(), 0777);  // as if the folder let anyone in
    QSignalSpy spy(&server, &HandoffServer::received);
    const sockaddr_un addr = unixAddress(name);
    AsNobody sender([&addr](int report) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) ::_exit(3);
      // Four bytes of length, high byte first, then the text: 0x0a is 10, the size of /tmp/x.ovm.
      // Without the literal's closing zero, 4 + 10 = 14 bytes go out.
      const char message[] = "\0\0\0\x0a/tmp/x.ovm";
      [[maybe_unused]] ssize_t n = ::write(fd, message, sizeof(message) - 1);
      char answer[64];
      // Even a greeting would count as an answer: dropped means that not one byte came back.
      const bool dropped = drain(fd, 2000, answer, sizeof(answer)) == 0;
      n = ::write(report, dropped ? "dropped" : "answered", dropped ? 7 : 8);
    });
    QVERIFY(sender.started());
    // The server handling this connection lives in this thread, so it depends on report() serving
    // events.
    QCOMPARE(sender.report(), QByteArray("dropped"));
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 0);
    // This user still gets through.
    QVERIFY(sendFromOtherCopy(name, QStringLiteral("/tmp/mine.ovm"), 1000));
    QTRY_COMPARE(spy.size(), 1);
  }

 private:
  // The sender waits for the answer, so it runs on a thread of its own while
  // this one serves.
  static bool sendFromOtherCopy(const QString& name, const QString& text, int timeoutMs) {
    auto result =
        std::async(std::launch::async, [=] { return handoff::send(name, text, timeoutMs); });
    // The zero wait only polls, and the time passes in the event loop. Blocking on the result
    // instead would keep the server from answering the very sender it waits for.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return result.get();
  }

  QString uniqueName() {
    // The counter makes a new name at each call, so a socket left by one test cannot get in the
    // way of the next. The path is only text for the name and need not exist.
    return handoff::serverName(programdir::path() + QString::number(++m_counter));
  }
  int m_counter = 0;
};

// Sockets and timers need only a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestHandoff)
#include "tst_handoff.moc"
