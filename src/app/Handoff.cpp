#include "app/Handoff.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <memory>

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
  QLocalSocket socket;
  socket.connectToServer(name, QIODevice::WriteOnly);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(text.toUtf8());
  socket.flush();
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

}  // namespace handoff

HandoffServer::HandoffServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &HandoffServer::acceptConnections);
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
  return server_->listen(name);
}

bool HandoffServer::isListening() const { return server_->isListening(); }

void HandoffServer::acceptConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    struct Reception {
      QByteArray data;
      bool failed = false;
    };
    // Owned by the connections below, so it goes with the socket.
    auto state = std::make_shared<Reception>();
    auto* guard = new QTimer(socket);
    guard->setSingleShot(true);
    connect(guard, &QTimer::timeout, socket, [socket, state] {
      state->failed = true;  // a peer that never finishes is dropped
      socket->abort();
    });
    guard->start(5000);
    const auto take = [socket, state] {
      if (state->failed) return;
      state->data.append(socket->readAll());
      if (state->data.size() > kMaxText) {
        state->failed = true;
        socket->abort();
      }
    };
    connect(socket, &QLocalSocket::readyRead, socket, take);
    const auto finish = [this, socket, state, take] {
      take();
      state->failed = true;  // once only
      socket->deleteLater();
      const QString text = QString::fromUtf8(state->data);
      if (!text.isEmpty()) Q_EMIT received(text);
    };
    connect(socket, &QLocalSocket::disconnected, this, [state, finish] {
      if (!state->failed) finish();
    });
    if (socket->state() == QLocalSocket::UnconnectedState) finish();
  }
}
