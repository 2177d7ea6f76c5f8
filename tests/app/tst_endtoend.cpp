#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QtTest>
#include <csignal>

#include "app/Handoff.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"

// Runs the real program, as a user or a browser would, in a scratch folder.
class TestEndToEnd : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    m_home = programdir::path() + QStringLiteral("/run");
    QDir(m_home).removeRecursively();
    QVERIFY(QDir().mkpath(m_home));
  }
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
    for (int i = 0; i < 7; ++i)
      QVERIFY2(pref.contains(QByteArray("\r\n") + keys[i] + "=" + values[i] + "\r\n"), keys[i]);
    const QString fav = QStringLiteral("FAVORITES");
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
    QProcess* second = start({QLatin1Char('"') + file("new cams.zip") + QLatin1Char('"')});
    QVERIFY(second->waitForFinished(2000));
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(!QFile::exists(file("pref.ini")));  // the second copy saved nothing

    QVERIFY(terminate(first));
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
    QCOMPARE(list.count('\xff'), 12 * 3 - 1);
  }

 private:
  QString file(const QString& name) const { return m_home + QLatin1Char('/') + name; }
  void write(const QString& name, const QByteArray& bytes) {
    QFile f(file(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray read(const QString& name) {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QProcess* start(const QStringList& args) {
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OVISTO_HOME"), m_home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(OVISTO_BINARY), args);
    m_running.append(p);
    return p;
  }

  // The running copy answers on its hand-off socket once it is up.
  bool serving() const {
    QLocalSocket probe;
    probe.connectToServer(handoff::serverName(QDir::cleanPath(m_home)));
    return probe.waitForConnected(200);
  }

  static bool terminate(QProcess* p) {
    p->terminate();  // SIGTERM
    return p->waitForFinished(10000) && p->exitStatus() == QProcess::NormalExit &&
           p->exitCode() == 0;
  }

  QString m_home;
  QList<QProcess*> m_running;
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
