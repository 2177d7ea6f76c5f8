/*
 * Runs nginx or Apache as a child process in a temporary folder, so that HTTP logins can be tried
 * against real servers. Each public factory gets a port, a password file and a configuration into
 * place and then calls start(), which returns once the port accepts a connection. A factory that
 * fails returns null with the reason in *why, and the half-built peer cleans up through its
 * destructor. Pages stored with put() are served from www, and accessLog() reads what the server
 * itself wrote.
 */
#include "support/WebPeer.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Binding to port 0 lets the system choose a free port. The probe lets go of it on return so that
// the server can bind it; 0 means that nothing could be bound.
quint16 freePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

// The extra folders are tried only after PATH, because /usr/sbin is often missing from an ordinary
// user's PATH.
QString found(const QString& name, const QStringList& extra = {}) {
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty()) path = QStandardPaths::findExecutable(name, extra);
  return path;
}

}  // namespace

// Asks the server to end and kills it only after 5 seconds. The wait matters because m_dir is
// destroyed after this body and removes the folder the server logs into.
WebPeer::~WebPeer() {
  if (m_process.state() != QProcess::NotRunning) {
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
}

// Opening with WriteOnly truncates, so writing a name again replaces the earlier content.
void WebPeer::write(const QString& name, const QByteArray& bytes) const {
  QFile f(path(name));
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  // Apache's children run as another user when started by root.
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

void WebPeer::put(const QString& name, const QByteArray& bytes) const {
  write(QStringLiteral("www/") + name, bytes);
}

QStringList WebPeer::accessLog() const {
  QFile f(path(QStringLiteral("access.log")));
  // A log that cannot be opened gives the same empty list as a server that had no requests.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool WebPeer::start(const QString& program, const QStringList& args, QString* why) {
  // With both outputs merged, the readAll() below picks up whatever the server printed before it
  // gave up.
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  m_process.start(program, args);
  if (!m_process.waitForStarted(5000)) {
    *why = program + QStringLiteral(" did not start");
    return false;
  }
  // Ready when the port answers; a server that ends tells why.
  const QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired()) {
    if (m_process.state() == QProcess::NotRunning) break;
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, m_port);
    if (probe.waitForConnected(200)) return true;
    // Serves as a short pause between attempts that ends early if the server exits, and it lets
    // QProcess notice that exit without an event loop.
    m_process.waitForFinished(50);
  }
  *why = program + QStringLiteral(" did not listen: ") +
         QString::fromLocal8Bit(m_process.readAll()).trimmed();
  QFile log(path(QStringLiteral("error.log")));
  if (log.open(QIODevice::ReadOnly))
    *why += QLatin1Char(' ') + QString::fromLocal8Bit(log.readAll());
  return false;
}

namespace {

QByteArray nginxConfig(const QString& dir, quint16 port, const QByteArray& location) {
  QByteArray conf =
      "daemon off;\nmaster_process off;\nworker_processes 1;\npid @/nginx.pid;\n"
      "error_log @/error.log;\nevents { worker_connections 64; }\n"
      "http {\n"
      "  log_format t '$request $status auth=$http_authorization';\n"
      "  access_log @/access.log t;\n"
      "  client_body_temp_path @/tmp; proxy_temp_path @/tmp; fastcgi_temp_path @/tmp;\n"
      "  uwsgi_temp_path @/tmp; scgi_temp_path @/tmp;\n"
      "  types { image/jpeg jpg; }\n"
      "  server {\n    listen 127.0.0.1:PORT;\n    root @/www;\n" +
      location + "  }\n}\n";
  return conf.replace("PORT", QByteArray::number(port)).replace("@", dir.toUtf8());
}

}  // namespace

std::unique_ptr<WebPeer> WebPeer::nginxBasic(const QString& user, const QString& password,
                                             QString* why) {
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<WebPeer> peer(new WebPeer);
  const QString nginx = found(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
  const QString htpasswd = found(QStringLiteral("htpasswd"));
  if (nginx.isEmpty() || htpasswd.isEmpty()) {
    *why = QStringLiteral("nginx or htpasswd (apache2-utils) is not installed");
    return nullptr;
  }
  peer->m_port = freePort();
  const QString d = peer->m_dir.path();
  QDir(d).mkpath(QStringLiteral("www"));
  QDir(d).mkpath(QStringLiteral("tmp"));
  QProcess make;
  // With -b the password comes from the command line; otherwise htpasswd would prompt for it and
  // wait. -c creates the file.
  make.start(htpasswd, {"-b", "-c", d + "/htpasswd", user, password});
  if (!make.waitForFinished(10000) || make.exitCode() != 0) {
    *why =
        QStringLiteral("htpasswd failed: ") + QString::fromLocal8Bit(make.readAllStandardError());
    return nullptr;
  }
  const QByteArray location = "    location / {\n      auth_basic \"" + QByteArray(kRealm) +
                              "\";\n      auth_basic_user_file " + d.toUtf8() +
                              "/htpasswd;\n    }\n";
  peer->write(QStringLiteral("nginx.conf"), nginxConfig(d, peer->m_port, location));
  // -e sets the error log before the configuration is read, so early errors also land in the file
  // that start() quotes.
  if (!peer->start(nginx, {"-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"}, why))
    return nullptr;
  return peer;
}

std::unique_ptr<WebPeer> WebPeer::apacheDigest(const QString& user, const QString& password,
                                               QString* why) {
  const QByteArray realm(kRealm);
  // The password file holds user:realm:MD5(user:realm:password). The realm hashed here must equal
  // the AuthName in the configuration, or no login would match; both come from kRealm.
  const QByteArray ha1 =
      QCryptographicHash::hash(user.toUtf8() + ':' + realm + ':' + password.toUtf8(),
                               QCryptographicHash::Md5)
          .toHex();
  return apache("Digest", user.toUtf8() + ':' + realm + ':' + ha1 + '\n', why);
}

std::unique_ptr<WebPeer> WebPeer::apacheBasic(const QString& user, const QString& password,
                                              QString* why) {
  // Apache reads "{SHA}" and base64 of the SHA-1 in its password files.
  const QByteArray sha =
      QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toBase64();
  return apache("Basic", user.toUtf8() + ":{SHA}" + sha + '\n', why);
}

// Shared by both schemes. authType also completes a directive name, so "Digest" gives
// AuthDigestProvider and "Basic" gives AuthBasicProvider; userFile must already have the format
// that scheme reads.
std::unique_ptr<WebPeer> WebPeer::apache(const QByteArray& authType, const QByteArray& userFile,
                                         QString* why) {
  std::unique_ptr<WebPeer> peer(new WebPeer);
  const QString apache = found(QStringLiteral("apache2"), {QStringLiteral("/usr/sbin")});
  const QString modules = QStringLiteral("/usr/lib/apache2/modules");
  if (apache.isEmpty() || !QFile::exists(modules + "/mod_auth_digest.so")) {
    *why = QStringLiteral("Apache httpd (apache2) is not installed");
    return nullptr;
  }
  peer->m_port = freePort();
  const QString d = peer->m_dir.path();
  // Its children run as "nobody" when root starts it, and must read the folder.
  QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                               QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                               QFile::ExeOther);
  QDir(d).mkpath(QStringLiteral("www"));
  peer->write(QStringLiteral("users"), userFile);
  QByteArray conf;
  for (const char* m : {"mpm_prefork", "authn_core", "authz_core", "authn_file", "authz_user",
                        "auth_digest", "auth_basic", "mime"})
    conf += "LoadModule " + QByteArray(m) + "_module " + modules.toUtf8() + "/mod_" + m + ".so\n";
  const QByteArray dd = d.toUtf8();
  if (geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
  // The lock, PID and runtime files are directed into the scratch folder because an ordinary user
  // cannot write to the system's own. With /dev/null as the types file, .jpg is the one type that
  // has to be added by hand.
  conf += "ServerName localhost\nListen 127.0.0.1:" + QByteArray::number(peer->m_port) +
          "\nPidFile " + dd + "/httpd.pid\nErrorLog " + dd + "/error.log\nMutex file:" + dd +
          "\nDefaultRuntimeDir " + dd + "\nTypesConfig /dev/null\nAddType image/jpeg .jpg\n" +
          "LogFormat \"%r %>s auth=%{Authorization}i\" t\nCustomLog " + dd +
          "/access.log t\nDocumentRoot " + dd + "/www\n<Directory " + dd + "/www>\n  AuthType " +
          authType + "\n  AuthName \"" + QByteArray(kRealm) + "\"\n  Auth" + authType +
          "Provider file\n  AuthUserFile " + dd + "/users\n  Require valid-user\n</Directory>\n";
  peer->write(QStringLiteral("httpd.conf"), conf);
  // -X keeps Apache in the foreground as a single process, so m_process is the server itself.
  if (!peer->start(apache, {"-X", "-d", d, "-f", d + "/httpd.conf"}, why)) return nullptr;
  return peer;
}
