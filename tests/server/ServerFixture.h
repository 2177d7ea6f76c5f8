#pragma once

#include <sys/prctl.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

// Runs the tests of one binary on SQLite, or, with OVISTO_TEST_DB=postgresql,
// on the server the PG* variables name (a private cluster from pg-cluster.sh).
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

// The strings of a JSON array, as the browser client reports lists.
inline QStringList strings(const QJsonValue& v) {
  QStringList out;
  for (const auto& s : v.toArray()) out += s.toString();
  return out;
}

// A picture of one colour, encoded as format ("PNG", "JPEG", "BMP").
inline QByteArray picture(QSize size, QColor colour, const char* format = "PNG") {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return out;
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
    // No database named: the default one in the program directory.
    const QStringList named = db.isEmpty() ? QStringList{} : QStringList{"--db", db};
    m_process.start(QStringLiteral(OVISTO_DIRECTORY_BINARY),
                    QStringList{"serve"} + named +
                        QStringList{"--listen", "127.0.0.1:0", "--threads", "2"} + extra);
    const bool metrics = extra.contains("--metrics-listen");
    const bool moderation = extra.contains("--operator-listen");
    while (m_process.waitForReadyRead(10000)) {
      m_out += m_process.readAllStandardOutput();
      m_port = portAfter("listening on 127.0.0.1:");
      m_metricsPort = metrics ? portAfter("metrics on 127.0.0.1:") : 0;
      m_operatorPort = moderation ? portAfter("operator page on 127.0.0.1:") : 0;
      if (m_port != 0 && (!metrics || m_metricsPort != 0) && (!moderation || m_operatorPort != 0))
        return true;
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
  // Everything the server wrote to stderr so far (its log).
  QByteArray errors() {
    m_err += m_process.readAllStandardError();
    return m_err;
  }
  int exitCode() const { return m_process.exitCode(); }
  quint16 port() const { return m_port; }
  quint16 metricsPort() const { return m_metricsPort; }
  quint16 operatorPort() const { return m_operatorPort; }
  qint64 pid() const { return m_process.processId(); }
  QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

 private:
  quint16 portAfter(const QByteArray& text) const {
    const qsizetype at = m_out.indexOf(text);
    const qsizetype end = m_out.indexOf('\n', at);
    if (at < 0 || end < 0) return 0;
    return quint16(m_out.mid(at + text.size(), end - at - text.size()).toUInt());
  }

  QProcess m_process;
  QByteArray m_out;
  QByteArray m_err;
  quint16 m_port = 0;
  quint16 m_metricsPort = 0;
  quint16 m_operatorPort = 0;
};

}  // namespace fixture
