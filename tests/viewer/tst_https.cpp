/*
 * Checks that the viewer fetches pictures over HTTPS and refuses a certificate it does not know.
 * TlsServer answers on loopback with a self-signed certificate: one test leaves that unknown and
 * expects an error, the other adds it to the default configuration and expects a picture in the
 * history. Client and server share one thread, so a test has to wait with the event loop running.
 * The fixtures are found through OVISTO_TEST_SOURCE.
 */
#include <QBuffer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include "support/TestHttpServer.h"
#include "support/ViewerParts.h"
#include "viewer/HistoryKey.h"
#include "viewer/TextStrip.h"
#include "viewer/WebCam.h"

namespace {

QString fixture(const QString& name) {
  return qEnvironmentVariable("OVISTO_TEST_SOURCE") + "/viewer/fixtures/" + name;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A loopback TLS peer with a self-signed certificate for 127.0.0.1. It sends
// one reply per connection and keeps the connection open.
class TlsServer : public QTcpServer {
 public:
  explicit TlsServer(QByteArray reply) : m_reply(std::move(reply)) {
    listen(QHostAddress::LocalHost, 0);
  }
  QList<QByteArray> requests;

 protected:
  // Takes the raw descriptor into a QSslSocket in place of the plain socket QTcpServer would make.
  // The certificate and key must be set before startServerEncryption(), and the server owns the
  // socket as its parent.
  void incomingConnection(qintptr handle) override {
    auto* s = new QSslSocket(this);
    s->setSocketDescriptor(handle);
    s->setLocalCertificate(QSslCertificate(readAll(fixture("loopback.crt"))));
    s->setPrivateKey(QSslKey(readAll(fixture("loopback.key")), QSsl::Rsa));
    // A request can arrive in pieces, so they are gathered here until the blank line that ends the
    // headers. The lambda shares ownership, which keeps the buffer alive as long as the
    // connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(s, &QSslSocket::readyRead, s, [this, s, buffer] {
      *buffer += s->readAll();
      if (!buffer->contains("\r\n\r\n")) return;
      requests << *buffer;
      s->write(m_reply);
    });
    s->startServerEncryption();
  }

 private:
  QByteArray m_reply;
};

}  // namespace

class TestHttps : public QObject {
  Q_OBJECT

  QByteArray jpeg() {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
  }

 private Q_SLOTS:
  void initTestCase() {
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
  }

  void untrustedCertificateFails() {
    TlsServer server(TestHttpServer::response(200, jpeg()));
    WebCam cam;
    QSignalSpy error(&cam, &WebCam::Error);
    QSignalSpy done(&cam, &WebCam::Done);
    cam.setUrl(QString("https://127.0.0.1:%1/x.jpg").arg(server.serverPort()));
    cam.Refresh();
    QTRY_COMPARE(error.count(), 1);
    const QString description = error.at(0).at(0).toString();
    QVERIFY(!description.isEmpty());
    QCOMPARE(viewerparts::lbl(cam)->Tag(), "  " + description);
    QCOMPARE(done.count(), 0);
    QCOMPARE(cam.history().count(), 0);
    // The handshake has to fail before any HTTP is sent, so the server must not have seen a
    // request.
    QVERIFY(server.requests.isEmpty());
  }

  void trustedCertificateFetches() {
    // The default configuration belongs to the whole process, so the guard puts it back even when
    // a QVERIFY returns early. It is changed before the viewer is made because a socket takes over
    // the default when it is created.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    // A self-signed certificate is its own issuer, so adding it as an authority is enough.
    trusting.addCaCertificates(fixture("loopback.crt"));
    QSslConfiguration::setDefaultConfiguration(trusting);
    auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(original); });

    TlsServer server(TestHttpServer::response(200, jpeg()));
    WebCam cam;
    QSignalSpy change(&cam, &WebCam::ImageChange);
    QSignalSpy done(&cam, &WebCam::Done);
    cam.setUrl(QString("HTTPS://127.0.0.1:%1/x.jpg").arg(server.serverPort()));
    cam.Refresh();
    QVERIFY(done.wait());
    // The scheme was given in capitals and must come back in lower case. With port 40000 the
    // signal still carries ":40000", while the history key and the Host header leave the port out.
    QCOMPARE(change.at(0).at(1).toString(),
             QString("https://127.0.0.1:%1/x.jpg").arg(server.serverPort()));
    QCOMPARE(historykey::address(cam.history().key(1)), QString("https://127.0.0.1/x.jpg"));
    QVERIFY(server.requests.at(0).startsWith("GET /x.jpg HTTP/1.0\r\n"));
    QVERIFY(server.requests.at(0).contains("\r\nHost: 127.0.0.1\r\n"));
  }
};

// The viewer is a widget, so this test needs the full application that QTEST_MAIN creates.
QTEST_MAIN(TestHttps)
#include "tst_https.moc"
