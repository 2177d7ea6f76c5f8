#include "app/Handoff.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

namespace handoff {

QString commandText(const QStringList& arguments) { return arguments.join(QLatin1Char(' ')); }

QString normalise(const QString& command) {
  const QChar quote = QLatin1Char('"');
  if (command.isEmpty() || !command.startsWith(quote) || !command.endsWith(quote)) return command;
  if (command.size() < 2) return {};
  return command.mid(1, command.size() - 2);
}

bool isMovieAtStartup(const QString& command) {
  return command.right(4).compare(QLatin1String(".ovm"), Qt::CaseInsensitive) == 0;
}

bool isMovieOnHandoff(const QString& text) { return text.size() > 4 && isMovieAtStartup(text); }

QString serverName(const QString& programDir) {
  const QByteArray hash =
      QCryptographicHash::hash(programDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QStringLiteral("ovisto-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool send(const QString& name, const QString& text, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(int(deadline.remainingTime()))) return false;
  const QByteArray payload = text.toUtf8();
  QByteArray message(4, '\0');
  qToBigEndian(quint32(payload.size()), message.data());
  socket.write(message + payload);
  // The answer says the text has arrived, so it is handled before anything
  // that happens to the running copy later (a SIGTERM, say).
  while (socket.bytesAvailable() < 1)
    if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
      return false;
  return socket.read(1) == QByteArray(1, kReceived);
}

}  // namespace handoff

HandoffServer::HandoffServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this)) {
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, &HandoffServer::acceptConnections);
}

bool HandoffServer::listen(const QString& name) {
  // With access options Qt renames its socket into place, which would silently
  // take the name from a live copy; so ask first whether anyone answers.
  QLocalSocket probe;
  probe.connectToServer(name);
  if (probe.waitForConnected(500)) {
    probe.abort();
    return false;
  }
  QLocalServer::removeServer(name);  // left behind by a copy that crashed
  return m_server->listen(name);
}

bool HandoffServer::isListening() const { return m_server->isListening(); }

void HandoffServer::acceptConnections() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    auto* guard = new QTimer(socket);
    guard->setSingleShot(true);
    connect(guard, &QTimer::timeout, socket, &QLocalSocket::abort);  // a peer that never finishes
    guard->start(5000);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
    if (socket->bytesAvailable() > 0) readMessage(socket);
  }
}

void HandoffServer::readMessage(QLocalSocket* socket) {
  if (socket->bytesAvailable() < 4) return;
  uchar header[4];
  socket->peek(reinterpret_cast<char*>(header), 4);
  const quint32 length = qFromBigEndian<quint32>(header);
  if (length > kMaxText) {
    socket->abort();
    return;
  }
  if (socket->bytesAvailable() < 4 + qint64(length)) return;
  socket->skip(4);
  const QString text = QString::fromUtf8(socket->read(length));
  socket->write(QByteArray(1, handoff::kReceived));
  socket->flush();
  socket->disconnectFromServer();
  if (!text.isEmpty()) Q_EMIT received(text);
}
