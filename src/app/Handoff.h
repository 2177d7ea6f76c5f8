#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Handing a second copy's command line to the copy that already runs.
namespace handoff {

// The arguments as one text, joined with single spaces.
QString commandText(const QStringList& arguments);
// Removes one pair of enclosing double quotes; a lone quote gives "".
QString normalise(const QString& command);
// ".ovm" at the end, any case; at start-up even ".ovm" alone counts.
bool isMovieAtStartup(const QString& command);
bool isMovieOnHandoff(const QString& text);

// One name per user and program directory, so copies for different
// $OVISTO_HOME folders never talk to each other.
QString serverName(const QString& programDir);

// Why a folder is no place for the socket: "" when this user owns it, it is
// no symbolic link and nobody else may enter it.
QString folderProblem(const QString& folder);
// $XDG_RUNTIME_DIR, else a folder of our own under the temporary directory,
// made with mode 0700 when missing. "" when that folder fails folderProblem
// or is too long a path for a socket; then *problem says why.
QString socketFolder(QString* problem = nullptr);
// The socket of the copy for this program directory, in folder.
QString socketPath(const QString& folder, const QString& programDir);

// The user at the other end of a connected local socket; -1 when unknown.
qint64 peerUid(qintptr descriptor);

// What the running copy says first, so that a text goes only to a copy of ours.
inline constexpr char kHello[] = "OVISTO-HANDOFF-1\n";
// The running copy's answer once a whole text has arrived.
constexpr char kReceived = '\x06';

enum class Delivery {
  Delivered,  // the running copy has the text
  NoCopy,     // nothing listens: no copy runs
  NoAnswer,   // a copy listens but did not answer within the time given
};

// Sends text to a running copy: its length as 4 bytes, big-endian, then the
// text in UTF-8. Only after the socket's owner has proved to be this user and
// has greeted with kHello; a socket of anyone else counts as no copy. Waits for
// the answer, timeoutMs in all.
Delivery deliver(const QString& name, const QString& text, int timeoutMs);
// True when delivered.
bool send(const QString& name, const QString& text, int timeoutMs);

}  // namespace handoff

// The running copy's end: accepts one text per connection, from this user
// only; a peer of another user is dropped before it is greeted.
class HandoffServer : public QObject {
  Q_OBJECT
 public:
  // Longer texts are not a path any copy would send.
  static constexpr qint64 kMaxText = 64 * 1024;

  explicit HandoffServer(QObject* parent = nullptr);

  // Listens on name. A socket left behind by a crashed copy (nothing answers
  // on it), a file planted there, or a socket of another user is removed
  // first. False when a live copy of this user already listens there.
  bool listen(const QString& name);
  bool isListening() const;

 Q_SIGNALS:
  void received(const QString& text);

 private:
  void acceptConnections();
  void readMessage(QLocalSocket* socket);
  QLocalServer* m_server;
};
