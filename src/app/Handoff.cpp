/*
 * Passes a later copy's command line to the running copy over a local socket. Both derive the
 * socket's name from the user and the program directory. deliver() connects, checks the peer's
 * user, waits for the greeting, sends length and text, then waits for one byte in answer. At the
 * other end listen() claims the name, acceptConnections() checks and greets each peer, and
 * readMessage() gathers the text, answers and announces it. A change to the greeting, the length
 * field or the answer must be made at both ends.
 */
#include "app/Handoff.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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

// Here the bare ending is not enough: ".ovm" has 4 characters and fails, "a.ovm" passes.
bool isMovieOnHandoff(const QString& text) { return text.size() > 4 && isMovieAtStartup(text); }

QString serverName(const QString& programDir) {
  // Sixteen hex digits keep the name short however long the directory is, which matters because a
  // socket path has a tight limit.
  const QByteArray hash =
      QCryptographicHash::hash(programDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QStringLiteral("ovisto-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

QString folderProblem(const QString& folder) {
  // lstat() looks at the entry itself; stat() would follow a symbolic link and the test for one
  // could not succeed.
  struct stat st = {};
  if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
    return QStringLiteral("%1: %2").arg(folder, qt_error_string(errno));
  if (S_ISLNK(st.st_mode)) return QStringLiteral("%1 is a symbolic link").arg(folder);
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 is not a folder").arg(folder);
  if (st.st_uid != ::geteuid())
    return QStringLiteral("%1 belongs to another user (uid %2)").arg(folder).arg(st.st_uid);
  // Any permission bit for group or others is refused: 0700 passes, 0750 does not.
  if (st.st_mode & 077)
    return QStringLiteral("%1 can be entered by other users (mode %2)")
        .arg(folder)
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
  return {};
}

QString socketFolder(QString* problem) {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty()) {
    folder = QDir::tempPath() + QStringLiteral("/ovisto-%1").arg(::geteuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);  // an existing one is checked below
  }
  // The length test below can pass the folder as program directory too, because the hash part of
  // the name has the same length for any directory. Its >= keeps one byte of sun_path for the
  // closing zero.
  QString why = folderProblem(folder);
  // A socket's whole path must fit its address.
  if (why.isEmpty() && QFile::encodeName(socketPath(folder, folder)).size() >=
                           qsizetype(sizeof(sockaddr_un::sun_path)))
    why = QStringLiteral("%1 is too long a path for a socket").arg(folder);
  if (problem) *problem = why;
  return why.isEmpty() ? folder : QString();
}

QString socketPath(const QString& folder, const QString& programDir) {
  return folder + QLatin1Char('/') + serverName(programDir);
}

// The kernel supplies these credentials, not the peer's own words. The result is wider than a uid,
// so -1 cannot be mistaken for a real user.
qint64 peerUid(qintptr descriptor) {
  struct ucred credentials = {};
  socklen_t length = sizeof(credentials);
  if (descriptor < 0 ||
      ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    return -1;
  return credentials.uid;
}

namespace {

// Waits until n bytes can be read or the deadline passes.
bool waitForBytes(QLocalSocket& socket, qint64 n, const QDeadlineTimer& deadline) {
  // Bytes that are already there count even after the deadline has passed.
  while (socket.bytesAvailable() < n)
    if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
      return false;
  return true;
}

}  // namespace

Delivery deliver(const QString& name, const QString& text, int timeoutMs) {
  // One deadline covers connecting, greeting and answer: with 1000 ms given and 300 spent on
  // connecting, 700 remain for the rest.
  const QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(int(deadline.remainingTime())))
    return socket.error() == QLocalSocket::SocketTimeoutError ? Delivery::NoAnswer
                                                              : Delivery::NoCopy;
  // Not a word to a socket of another user, nor to one that is not ours.
  if (peerUid(socket.socketDescriptor()) != qint64(::geteuid())) return Delivery::NoCopy;
  const QByteArray hello(kHello);
  if (!waitForBytes(socket, hello.size(), deadline)) return Delivery::NoAnswer;
  if (socket.read(hello.size()) != hello) return Delivery::NoCopy;
  const QByteArray payload = text.toUtf8();
  QByteArray message(4, '\0');
  // The length counts UTF-8 bytes, not characters: "abc" goes out as 0, 0, 0, 3 and then its three
  // bytes.
  qToBigEndian(quint32(payload.size()), message.data());
  socket.write(message + payload);
  // The answer says the text has arrived, so it is handled before anything
  // that happens to the running copy later (a SIGTERM, say).
  if (!waitForBytes(socket, 1, deadline)) return Delivery::NoAnswer;
  return socket.read(1) == QByteArray(1, kReceived) ? Delivery::Delivered : Delivery::NoAnswer;
}

bool send(const QString& name, const QString& text, int timeoutMs) {
  return deliver(name, text, timeoutMs) == Delivery::Delivered;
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
    // Only an answer from this user's own copy makes listen() give way; the probe sends no text,
    // so that copy announces nothing.
    const bool ours = handoff::peerUid(probe.socketDescriptor()) == qint64(::geteuid());
    probe.abort();
    if (ours) return false;
  }
  // Left behind by a copy that crashed, planted, or held by another user.
  QLocalServer::removeServer(name);
  return m_server->listen(name);
}

bool HandoffServer::isListening() const { return m_server->isListening(); }

void HandoffServer::acceptConnections() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    if (handoff::peerUid(socket->socketDescriptor()) != qint64(::geteuid())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->write(handoff::kHello);
    // The timer belongs to the socket and goes with it. It is not restarted when data arrives, so
    // the whole message has 5 seconds.
    auto* guard = new QTimer(socket);
    guard->setSingleShot(true);
    connect(guard, &QTimer::timeout, socket, &QLocalSocket::abort);  // a peer that never finishes
    guard->start(5000);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
    // Data that came in before readyRead was connected may raise no further signal, so it is
    // looked at here.
    if (socket->bytesAvailable() > 0) readMessage(socket);
  }
}

void HandoffServer::readMessage(QLocalSocket* socket) {
  if (socket->bytesAvailable() < 4) return;
  uchar header[4];
  // Peeking leaves the length in the buffer, so a call that finds the text incomplete can return
  // and the next readyRead starts over. A text of 10 bytes is taken once 14 are available.
  socket->peek(reinterpret_cast<char*>(header), 4);
  const quint32 length = qFromBigEndian<quint32>(header);
  // Checked before waiting for the text, so an oversized length ends the connection at once; 65536
  // is still accepted.
  if (length > kMaxText) {
    socket->abort();
    return;
  }
  if (socket->bytesAvailable() < 4 + qint64(length)) return;
  socket->skip(4);
  const QString text = QString::fromUtf8(socket->read(length));
  // The answer goes out before received() is emitted, so the sender does not wait for whatever the
  // slots do. An empty text is answered but not announced.
  socket->write(QByteArray(1, handoff::kReceived));
  socket->flush();
  socket->disconnectFromServer();
  if (!text.isEmpty()) Q_EMIT received(text);
}
