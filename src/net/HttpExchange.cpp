#include "net/HttpExchange.h"

#include <sys/socket.h>

#include <QSslSocket>
#include <QTcpSocket>

// The timers are children, so the exchange moves to another thread whole.
HttpExchange::HttpExchange(QObject* parent) : QObject(parent), m_silence(this), m_deadline(this) {
  m_silence.setSingleShot(true);
  m_deadline.setSingleShot(true);
  connect(&m_silence, &QTimer::timeout, this, &HttpExchange::silenceElapsed);
  connect(&m_deadline, &QTimer::timeout, this,
          [this] { failWith(Failure::TimedOut, QStringLiteral("Timed out")); });
}

HttpExchange::~HttpExchange() { dropSocket(); }

void HttpExchange::start(const Target& target, const QByteArray& request, const Rules& rules) {
  abort();
  m_request = request;
  m_rules = rules;
  m_bytes = 0;
  m_lastResult = ReplyParser::Result::NeedMore;
  m_silence.setInterval(rules.silenceMs);
  if (rules.deadlineMs > 0) m_deadline.start(rules.deadlineMs);

  QString host = target.host;
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    host = host.mid(1, host.size() - 2);
  // Plain fetches skip the TLS machinery altogether.
  QTcpSocket* socket = target.tls ? new QSslSocket(this) : new QTcpSocket(this);
  m_socket = socket;
  connect(socket, &QTcpSocket::readyRead, this, &HttpExchange::onReadyRead);
  connect(socket, &QTcpSocket::disconnected, this, &HttpExchange::onDisconnected);
  connect(socket, &QTcpSocket::errorOccurred, this, &HttpExchange::onError);
  // Silence counts from the connection on, so a server that accepts and then
  // says nothing (or stalls the TLS handshake) cannot hold the fetch.
  connect(socket, &QTcpSocket::connected, &m_silence, qOverload<>(&QTimer::start));
  if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
    connect(tls, &QSslSocket::encrypted, this, &HttpExchange::onConnected);
    tls->connectToHostEncrypted(host, target.port,
                                target.peerName.isEmpty() ? host : target.peerName);
  } else {
    connect(socket, &QTcpSocket::connected, this, &HttpExchange::onConnected);
    socket->connectToHost(host, target.port);
  }
}

void HttpExchange::abort() {
  m_silence.stop();
  m_deadline.stop();
  dropSocket();
}

void HttpExchange::dropSocket() {
  ++m_generation;
  if (!m_socket) return;
  QTcpSocket* old = m_socket;
  m_socket = nullptr;
  old->disconnect(this);
  // Dropped at once, without a TIME_WAIT socket left behind for each fetch:
  // on a busy host those fill the port range and every connect() slows.
  if (const qintptr fd = old->socketDescriptor(); fd >= 0) {
    const linger now{1, 0};
    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  old->abort();
  old->deleteLater();
}

void HttpExchange::restartDeadline() {
  if (m_rules.deadlineMs > 0 && isRunning()) m_deadline.start(m_rules.deadlineMs);
}

void HttpExchange::onConnected() {
  if (!m_socket) return;
  m_socket->write(m_request);
  Q_EMIT connected();
}

void HttpExchange::onReadyRead() {
  if (!m_socket) return;
  // Read into memory kept from chunk to chunk, instead of a fresh array each
  // time; a receiver that keeps a chunk shares it, and the next read detaches.
  const qint64 available = m_socket->bytesAvailable();
  if (available <= 0) return;
  m_chunk.resize(qsizetype(available));
  const qint64 got = m_socket->read(m_chunk.data(), available);
  if (got <= 0) return;
  m_chunk.resize(qsizetype(got));
  const QByteArray chunk = m_chunk;
  // A big picture's chunk is not worth holding on to.
  constexpr qsizetype kKeepAtMost = 256 * 1024;
  if (m_chunk.capacity() > kKeepAtMost) m_chunk = QByteArray();
  m_bytes += chunk.size();
  m_silence.setInterval(m_rules.quietMs > 0 ? m_rules.quietMs : m_rules.silenceMs);
  m_silence.start();
  if (m_rules.maxBytes > 0 && m_bytes > m_rules.maxBytes)
    return failWith(Failure::TooLarge, QStringLiteral("Reply too large"));

  if (m_rules.parser) m_lastResult = m_rules.parser->feed(chunk);
  const bool complete = m_lastResult == ReplyParser::Result::Complete && m_rules.parser &&
                        !m_rules.parser->isStream();
  const quint64 generation = m_generation;
  Q_EMIT received(chunk);
  if (generation != m_generation) return;  // the receiver ended or restarted it
  if (complete && m_rules.endAtLength) return endWith(End::Length);
  if (!m_rules.marker.isEmpty() && chunk.toLower().contains(m_rules.marker))
    return endWith(End::Marker);
}

void HttpExchange::onDisconnected() {
  // Bytes that came with the close are still part of the reply.
  const quint64 generation = m_generation;
  if (m_socket && m_socket->bytesAvailable() > 0) onReadyRead();
  if (generation == m_generation) endWith(End::Closed);
}

void HttpExchange::onError(QAbstractSocket::SocketError error) {
  // The server closing is the normal end of a reply, reported by disconnected().
  if (error == QAbstractSocket::RemoteHostClosedError || !m_socket) return;
  m_socketError = error;
  failWith(Failure::Socket, m_socket->errorString());
}

void HttpExchange::silenceElapsed() {
  if (!isRunning()) return;
  if (m_bytes > 0 && m_rules.quietMs > 0) return endWith(End::Quiet);
  failWith(Failure::TimedOut, QStringLiteral("Timed out"));
}

void HttpExchange::endWith(End how) {
  abort();
  Q_EMIT ended(how);
}

void HttpExchange::failWith(Failure failure, const QString& description) {
  abort();
  Q_EMIT failed(failure, description);
}
