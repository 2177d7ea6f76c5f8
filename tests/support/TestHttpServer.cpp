/*
 * Accepts loopback connections and answers each one from a list of steps. A connection gets its
 * script when it is accepted, collects input until the header block is complete, records it, and
 * then hands over to play(). play() runs on the event loop: it does steps until it must wait, then
 * passes the remaining ones to a timer that calls it again. Connections therefore play side by
 * side, and the thread that owns the server must keep its event loop running.
 */
#include "TestHttpServer.h"

#include <sys/socket.h>

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

TestHttpServer::TestHttpServer(QObject* parent) : QObject(parent) {
  connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
  m_server.listen(QHostAddress::LocalHost, 0);
}

TestHttpServer::~TestHttpServer() = default;

quint16 TestHttpServer::port() const { return m_server.serverPort(); }

QString TestHttpServer::hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

void TestHttpServer::enqueue(const Script& script) { m_scripts.enqueue(script); }

TestHttpServer::Script TestHttpServer::chunked(const QByteArray& reply, const QList<int>& sizes,
                                               bool keepOpen) {
  Script s;
  qsizetype pos = 0;
  // A 10-byte reply with sizes 3 and 4 goes out as 3, 4 and 3 bytes; sizes beyond the end of the
  // reply are ignored.
  for (int n : sizes) {
    if (pos >= reply.size()) break;
    s << send(reply.mid(pos, n));
    pos += n;
  }
  if (pos < reply.size()) s << send(reply.mid(pos));
  if (!keepOpen) s << close();
  return s;
}

QByteArray TestHttpServer::response(int status, const QByteArray& body,
                                    const QByteArray& contentType,
                                    const QList<QByteArray>& extraHeaders, bool withLength) {
  QByteArray r = "HTTP/1.0 " + QByteArray::number(status) + " Test\r\n";
  if (!contentType.isEmpty()) r += "Content-Type: " + contentType + "\r\n";
  // Without a length, the client has to take the close of the connection as the end of the body.
  if (withLength) r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  // Extra headers are given without their line end.
  for (const QByteArray& h : extraHeaders) r += h + "\r\n";
  r += "\r\n";
  return r + body;
}

void TestHttpServer::onNewConnection() {
  while (QTcpSocket* socket = m_server.nextPendingConnection()) {
    ++m_connections;
    Script script;
    // Scripts go out in the order of connections, not of requests. If none was ever queued, the
    // script stays empty and the connection is left open in silence.
    if (!m_scripts.isEmpty()) {
      script = m_scripts.dequeue();
      m_last = script;
      m_haveLast = true;
    } else if (m_haveLast) {
      script = m_last;
    }
    // Shared, because the lambda holds copies and both values must last from one readyRead to the
    // next.
    auto buffer = std::make_shared<QByteArray>();
    auto started = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [=, this] {
      // One request is recorded per connection; later input is read and dropped.
      if (*started) {
        socket->readAll();
        return;
      }
      *buffer += socket->readAll();
      if (!buffer->contains("\r\n\r\n")) return;
      *started = true;
      const int index = int(m_requests.size());
      // The 4 keeps the closing blank line in the record; body bytes that came along are left out.
      m_requests.append(buffer->left(buffer->indexOf("\r\n\r\n") + 4));
      Q_EMIT requestReceived(index);
      play(socket, script, index);
    });
  }
}

void TestHttpServer::play(QTcpSocket* socket, Script script, int index) {
  // The socket deletes itself after a disconnect, perhaps while a timer is pending; the guard is
  // then null and the rest of the script is dropped.
  QPointer<QTcpSocket> guard(socket);
  while (!script.isEmpty()) {
    if (!guard) return;
    const Step step = script.takeFirst();
    switch (step.kind) {
      case Step::Send:
        socket->write(step.data);
        socket->flush();
        // Give each chunk its own segment so the client sees it separately.
        if (!script.isEmpty()) {
          QTimer::singleShot(15, this, [=, this] { play(guard, script, index); });
          return;
        }
        break;
      case Step::Delay:
        QTimer::singleShot(step.ms, this, [=, this] { play(guard, script, index); });
        return;
      case Step::Close:
        socket->disconnectFromHost();
        break;
      case Step::Reset: {
        // Lingering for zero seconds makes the close send a reset instead of an orderly end, so it
        // must be set before abort().
        struct linger l {
          1, 0
        };
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
        socket->abort();
        break;
      }
    }
  }
  // Also sent after Close or Reset, since deleteLater has not yet run then; a script cut short by
  // a vanished socket sends nothing.
  if (guard) Q_EMIT scriptFinished(index);
}
