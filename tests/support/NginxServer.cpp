/*
 * Runs nginx from a generated configuration in a temporary folder and reports whether it accepts
 * connections. start() finds the binary, makes the folders, picks a port, writes the
 * configuration, launches the process and polls the port; the first step that fails leaves its
 * reason in m_error. stop() ends the process but keeps the folder and the port, so a later start()
 * serves the same files at the same address. put() creates nothing but the file, so the html
 * folder that start() makes must exist first.
 */
#include "support/NginxServer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

QString findNginx() {
  QString onPath = QStandardPaths::findExecutable(QStringLiteral("nginx"));
  if (!onPath.isEmpty()) return onPath;
  // The sbin folders are often not on an ordinary user's PATH, so they are searched by name.
  return QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                        {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

quint16 freePort() {
  QTcpServer probe;
  // Port 0 lets the system choose; the probe gives the port up again when it goes out of scope on
  // return.
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace

NginxServer::NginxServer() = default;

NginxServer::~NginxServer() { stop(); }

void NginxServer::stop() {
  if (m_process.state() != QProcess::NotRunning) {
    m_process.terminate();
    // SIGTERM gets five seconds before the process is killed; the wait after that collects the
    // killed process, and returns at once if it had already ended.
    if (!m_process.waitForFinished(5000)) m_process.kill();
    m_process.waitForFinished(5000);
  }
}

QString NginxServer::hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

QString NginxServer::root() const { return m_dir.filePath(QStringLiteral("html")); }

bool NginxServer::put(const QString& name, const QByteArray& bytes) const {
  QFile file(QDir(root()).filePath(name));
  // A short write counts as a failure too.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool NginxServer::start() {
  const QString binary = findNginx();
  if (binary.isEmpty()) {
    m_error = QStringLiteral("nginx is not installed (Debian package nginx)");
    return false;
  }
  // nginx makes the last level of its temp paths itself, such as tmp/body, but needs tmp to be
  // there.
  if (!m_dir.isValid() || !QDir().mkpath(root()) || !QDir().mkpath(m_dir.filePath("tmp"))) {
    m_error = QStringLiteral("no scratch folder");
    return false;
  }
  // Chosen on the first start and then kept, which is what lets a restart use the same port.
  if (m_port == 0) m_port = freePort();
  const QString dir = m_dir.path();
  // With daemon and master_process off, nginx stays the one process that QProcess started, so
  // state() and terminate() act on the server itself.
  const QByteArray config = QStringLiteral(
                                "daemon off;\n"
                                "master_process off;\n"
                                "worker_processes 1;\n"
                                "pid %1/nginx.pid;\n"
                                "error_log %1/error.log warn;\n"
                                "events { worker_connections 512; }\n"
                                "http {\n"
                                "  access_log off;\n"
                                "  client_body_temp_path %1/tmp/body;\n"
                                "  proxy_temp_path %1/tmp/proxy;\n"
                                "  fastcgi_temp_path %1/tmp/fastcgi;\n"
                                "  uwsgi_temp_path %1/tmp/uwsgi;\n"
                                "  scgi_temp_path %1/tmp/scgi;\n"
                                "  types { image/jpeg jpg; image/png png; text/html html; }\n"
                                "  server {\n"
                                "    listen 127.0.0.1:%2;\n"
                                "    root %1/html;\n"
                                "  }\n"
                                "}\n")
                                .arg(dir)
                                .arg(m_port)
                                .toUtf8();
  QFile conf(m_dir.filePath(QStringLiteral("nginx.conf")));
  if (!conf.open(QIODevice::WriteOnly) || conf.write(config) != config.size()) {
    m_error = QStringLiteral("cannot write the configuration");
    return false;
  }
  // Closing flushes the text to disk before nginx reads it.
  conf.close();
  m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // -e names the error log for the time before the configuration is read; without it nginx would
  // try its built-in path.
  m_process.start(binary, {QStringLiteral("-p"), dir, QStringLiteral("-c"), conf.fileName(),
                           QStringLiteral("-e"), m_dir.filePath(QStringLiteral("error.log"))});
  if (!m_process.waitForStarted(5000)) {
    m_error = QStringLiteral("nginx did not start: ") + m_process.errorString();
    return false;
  }
  // Ready once it accepts a connection.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // An nginx that has exited, for instance because the port is taken, ends the polling early.
    if (m_process.state() == QProcess::NotRunning) break;
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, m_port);
    if (probe.waitForConnected(100)) return true;
    m_process.waitForFinished(50);  // waits on the process, not a fixed sleep
  }
  // nginx's own messages go into the error text, as its exit alone would not tell the cause.
  QFile log(m_dir.filePath(QStringLiteral("error.log")));
  log.open(QIODevice::ReadOnly);
  m_error = QStringLiteral("nginx did not listen: ") + QString::fromUtf8(log.readAll());
  return false;
}
