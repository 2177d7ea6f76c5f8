#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QtTest>
#include <future>

#include "app/Handoff.h"
#include "common/ProgramDir.h"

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
    QTest::newRow("two quoted words keep inner quotes") << "\"a b\" \"c\""
                                                        << "a b\" \"c";
    QTest::newRow("quote at one end only") << "\"/tmp/a.zip"
                                           << "\"/tmp/a.zip";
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
      QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
      ::close(fd);
    }
    QVERIFY(QFile::exists(path));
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
    QVERIFY(!second.listen(name));
    QVERIFY(first.isListening());
  }

 private:
  // The sender waits for the answer, so it runs on a thread of its own while
  // this one serves.
  static bool sendFromOtherCopy(const QString& name, const QString& text, int timeoutMs) {
    auto result =
        std::async(std::launch::async, [=] { return handoff::send(name, text, timeoutMs); });
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return result.get();
  }

  QString uniqueName() {
    return handoff::serverName(programdir::path() + QString::number(++m_counter));
  }
  int m_counter = 0;
};

QTEST_GUILESS_MAIN(TestHandoff)
#include "tst_handoff.moc"
