#pragma once

#include <sys/prctl.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

// Runs the tests of one binary on SQLite, or, with OVISTO_TEST_DB=postgresql,
// on the server the PG* variables name (a throw-away pg_virtualenv cluster).
namespace fixture {

inline bool onPostgresql() { return qEnvironmentVariable("OVISTO_TEST_DB") == "postgresql"; }

// An empty directory database for one test.
inline QString freshDatabase(const QTemporaryDir& dir) {
  if (!onPostgresql()) return QStringLiteral("sqlite:") + dir.filePath("directory.db");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "fixture");
    if (!db.open()) qFatal("no PostgreSQL: %s", qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    if (!q.exec("DROP SCHEMA public CASCADE") || !q.exec("CREATE SCHEMA public"))
      qFatal("cannot empty the database: %s", qPrintable(q.lastError().text()));
  }
  QSqlDatabase::removeDatabase("fixture");
  return QStringLiteral("postgresql:");
}

struct Run {
  int exitCode = -1;
  QString out;
  QString err;
};

// One ovisto-directory command, to its end.
inline Run command(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(OVISTO_DIRECTORY_BINARY), args);
  if (!p.waitForFinished(60000)) p.kill();
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromLocal8Bit(p.readAllStandardOutput()),
          QString::fromLocal8Bit(p.readAllStandardError())};
}

// A running "serve" on a free loopback port.
class Server {
 public:
  ~Server() { stop(); }

  bool start(const QString& db, const QStringList& extra = {}) {
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // A test that dies takes its server with it.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(
        QStringLiteral(OVISTO_DIRECTORY_BINARY),
        QStringList{"serve", "--db", db, "--listen", "127.0.0.1:0", "--threads", "2"} + extra);
    while (m_process.waitForReadyRead(10000)) {
      m_out += m_process.readAllStandardOutput();
      const qsizetype at = m_out.indexOf("listening on 127.0.0.1:");
      const qsizetype end = m_out.indexOf('\n', at);
      if (at >= 0 && end > at) {
        m_port = quint16(m_out.mid(at + 23, end - at - 23).toUInt());
        return m_port != 0;
      }
    }
    qWarning("serve did not start: %s", m_process.readAllStandardError().constData());
    return false;
  }
  void stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) m_process.kill();
    m_process.waitForFinished();
  }
  // What the server said on its way out.
  QByteArray errors() { return m_process.readAllStandardError(); }
  int exitCode() const { return m_process.exitCode(); }
  quint16 port() const { return m_port; }
  QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

 private:
  QProcess m_process;
  QByteArray m_out;
  quint16 m_port = 0;
};

}  // namespace fixture
