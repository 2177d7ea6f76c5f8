/*
 * Runs CamFetch against a real nginx to check behaviour that depends on a server's own answers:
 * dates and 304, encoded paths, missing files and the body cap. One server is started before the
 * first test and stopped after the last, and each test puts the files it needs into the served
 * folder. fetchOnce() turns the signals of a fetch into a plain Result by waiting for finished.
 * Tests then compare that Result with the bytes put on disk or with a status text.
 */
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "net/CamFetch.h"
#include "net/ReplyParser.h"

namespace {

// Debian's nginx on a free loopback port, serving files from a scratch folder.
class Nginx {
 public:
  // Returns false when nginx cannot be found, set up or reached, and the caller then skips the
  // tests.
  bool start() {
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("nginx"), {"/usr/sbin"});
    if (binary.isEmpty() || !m_dir.isValid()) return false;
    // Workers may run as another user when the tests run as root.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup);
    QDir(m_dir.path()).mkpath(QStringLiteral("html"));
    {
      // Listening without a port number makes the system choose a free one. The inner block ends
      // before nginx starts, which closes the probe and frees the port for nginx to bind.
      QTcpServer probe;
      if (!probe.listen(QHostAddress::LocalHost)) return false;
      m_port = probe.serverPort();
    }
    const QString root = m_dir.path();
    QFile conf(root + "/nginx.conf");
    if (!conf.open(QIODevice::WriteOnly)) return false;
    // The first arg() fills every %1 with the scratch folder and the second puts the port into %2.
    // All temporary paths point into that folder, so nginx needs no write access to the system's
    // own directories. The /endless location clears the type table, so its files go out as a
    // multipart stream with the boundary b.
    conf.write(QString(R"(worker_processes 1;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path %1/tmp-body;
  proxy_temp_path %1/tmp-proxy;
  fastcgi_temp_path %1/tmp-fcgi;
  uwsgi_temp_path %1/tmp-uwsgi;
  scgi_temp_path %1/tmp-scgi;
  types { image/jpeg jpg; text/html html; }
  server {
    listen 127.0.0.1:%2;
    root %1/html;
    location /endless { types {} default_type "multipart/x-mixed-replace; boundary=b"; }
  }
}
)")
                   .arg(root)
                   .arg(m_port)
                   .toUtf8());
    conf.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With "daemon off" nginx stays the direct child of this process. Otherwise it would fork and
    // exit, and neither state() nor terminate() would refer to the running server.
    m_process.start(binary, {"-p", root, "-c", root + "/nginx.conf", "-e", root + "/error.log",
                             "-g", "daemon off;"});
    if (!m_process.waitForStarted()) return false;
    // Ready once it accepts.
    const auto accepting = [this] {
      QTcpSocket probe;
      probe.connectToHost(QHostAddress::LocalHost, m_port);
      return probe.waitForConnected(100);
    };
    // The wait also ends when the process dies, which saves the full ten seconds on a bad start.
    // The state is therefore checked once more, to tell a server that accepts from one that has
    // exited.
    return QTest::qWaitFor([&] { return accepting() || m_process.state() != QProcess::Running; },
                           10000) &&
           m_process.state() == QProcess::Running;
  }
  // The process gets five seconds to stop by itself and is killed after that. The last wait lets
  // it be gone before the members, and with them the scratch folder, are destroyed.
  ~Nginx() {
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) m_process.kill();
    m_process.waitForFinished();
  }
  void put(const QString& name, const QByteArray& bytes) {
    QFile f(m_dir.path() + "/html/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // The worker that serves the file may be another user than the one who wrote it.
    f.setPermissions(f.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup);
  }
  QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

 private:
  QTemporaryDir m_dir;
  QProcess m_process;
  quint16 m_port = 0;
};

CamFetch::Request request(const QString& field, const QString& lastModified = {}) {
  CamFetch::Request r;
  r.urlField = field;
  r.lastModified = lastModified;
  return r;
}

struct Result {
  QByteArray picture;
  QString lastModified;
  bool notModified = false;
  QString failure;
};

// Performs one fetch and returns when it has finished or after 20 seconds. The connections hang on
// ctx, which is destroyed on return, so the same CamFetch can be used again without an old lambda
// writing into a Result that is gone.
Result fetchOnce(CamFetch& fetch, const CamFetch::Request& r) {
  Result out;
  QObject ctx;
  QObject::connect(&fetch, &CamFetch::picture, &ctx,
                   [&](const QByteArray& b, const QString&, const QString&, const QString& lm) {
                     out.picture = b;
                     out.lastModified = lm;
                   });
  QObject::connect(&fetch, &CamFetch::notModified, &ctx, [&] { out.notModified = true; });
  QObject::connect(&fetch, &CamFetch::failed, &ctx,
                   [&](const FetchError& e) { out.failure = fetchErrorStatusText(e); });
  QSignalSpy finished(&fetch, &CamFetch::finished);
  fetch.start(r);
  // The wait runs the event loop, which the fetch needs to make progress. A timeout is reported as
  // a failure text of its own.
  if (!finished.wait(20000)) out.failure = QStringLiteral("never finished");
  return out;
}

}  // namespace

class TestNginx : public QObject {
  Q_OBJECT
  std::unique_ptr<Nginx> nginx;

 private Q_SLOTS:
  void initTestCase() {
    nginx = std::make_unique<Nginx>();
    // A skip in initTestCase() skips all the tests of the class, so a machine without nginx
    // reports no failures.
    if (!nginx->start()) QSKIP("nginx is not installed or did not start");
  }
  void cleanupTestCase() { nginx.reset(); }

  // nginx answers the date it sent with 304: the date goes back out as it came.
  void dateComesBackAsNotModified() {
    nginx->put("cam.jpg", QByteArray(5000, 'j'));
    CamFetch fetch;
    const Result first = fetchOnce(fetch, request(nginx->hostPort() + "/cam.jpg"));
    QCOMPARE(first.failure, QString());
    QCOMPARE(first.picture, QByteArray(5000, 'j'));
    QVERIFY(first.lastModified.endsWith(" GMT"));
    // The date from the first reply is passed on as text, without being parsed, because the server
    // compares it with its own.
    const Result second =
        fetchOnce(fetch, request(nginx->hostPort() + "/cam.jpg", first.lastModified));
    QVERIFY(second.notModified);
    QVERIFY(second.picture.isEmpty());
  }

  // Names with spaces and non-ASCII letters reach the file they name.
  void encodedPaths_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("space") << "my cam.jpg";
    QTest::newRow("non-ASCII") << QString("caf") + QChar(0xE9) + QChar(0x20AC) + ".jpg";
    // The address keeps its %20 while the file on disk is called "pre encoded.jpg". Encoding the
    // percent sign again would send %2520 and ask for a file that does not exist.
    QTest::newRow("already encoded") << "pre%20encoded.jpg";
  }
  void encodedPaths() {
    QFETCH(QString, name);
    const QString onDisk = QString(name).replace("%20", " ");
    // The file holds its own name, so the picture that comes back shows which file was served.
    nginx->put(onDisk, onDisk.toUtf8());
    CamFetch fetch;
    const Result r = fetchOnce(fetch, request(nginx->hostPort() + "/" + name));
    QCOMPARE(r.failure, QString());
    QCOMPARE(r.picture, onDisk.toUtf8());
  }

  // A part that never ends stops at the body cap.
  void endlessPartStopsAtTheCap() {
    // One MiB more than the cap and no closing delimiter: the fetch has to stop by counting bytes,
    // before the file runs out.
    nginx->put("endless", "--b\r\nContent-Type: image/jpeg\r\n\r\n" +
                              QByteArray(ReplyParser::kMaxBody + 1024 * 1024, 'a'));
    CamFetch fetch;
    const Result r = fetchOnce(fetch, request(nginx->hostPort() + "/endless"));
    QCOMPARE(r.failure, QString("  Error: Picture too large."));
  }

  void missingFile() {
    CamFetch fetch;
    const Result r = fetchOnce(fetch, request(nginx->hostPort() + "/none.jpg"));
    QCOMPARE(r.failure, QString("  Error: File not found."));
  }
};

QTEST_GUILESS_MAIN(TestNginx)
#include "tst_nginx.moc"
