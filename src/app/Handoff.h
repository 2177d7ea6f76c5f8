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

// The running copy's answer once a whole text has arrived.
constexpr char kReceived = '\x06';

// Sends text to a running copy: its length as 4 bytes, big-endian, then the
// text in UTF-8. False when none answers within timeoutMs in all.
bool send(const QString& name, const QString& text, int timeoutMs);

}  // namespace handoff

// The running copy's end: accepts one text per connection, from this user only.
class HandoffServer : public QObject {
  Q_OBJECT
 public:
  // Longer texts are not a path any copy would send.
  static constexpr qint64 kMaxText = 64 * 1024;

  explicit HandoffServer(QObject* parent = nullptr);

  // Listens on name. A socket left behind by a crashed copy (nothing answers
  // on it) is removed first. False when a live copy already listens there.
  bool listen(const QString& name);
  bool isListening() const;

 Q_SIGNALS:
  void received(const QString& text);

 private:
  void acceptConnections();
  void readMessage(QLocalSocket* socket);
  QLocalServer* m_server;
};
