#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include "net/ReplyParser.h"

class QTcpSocket;

// One raw HTTP/1.x exchange: connect (TLS when asked, with the system's
// certificate authorities), send the request, hand every chunk on, and end
// by the caller's rules. A new start() or abort() drops the old connection;
// nothing of it is reported afterwards.
class HttpExchange : public QObject {
  Q_OBJECT
 public:
  struct Target {
    QString host;  // a bracketed IPv6 literal is taken without its brackets
    quint16 port = 80;
    bool tls = false;
    QString peerName;  // the name the TLS certificate must carry; empty: host
  };
  // How a reply ends, besides the server closing the connection.
  struct Rules {
    ReplyParser* parser = nullptr;  // fed every chunk when set (not owned)
    bool endAtLength = false;       // the parser's Complete ends the reply (not a stream's)
    QByteArray marker;              // a chunk holding this (any case) ends the reply
    int quietMs = 0;                // silence after data that ends the reply; 0: it times out
    int silenceMs = 10000;          // silence, before any data or with quietMs 0, that times out
    int deadlineMs = 60000;         // the whole exchange; 0: none
    qint64 maxBytes = 0;            // raw reply bytes; 0: no cap
  };
  enum class End { Closed, Length, Marker, Quiet };
  enum class Failure { Socket, TimedOut, TooLarge };

  explicit HttpExchange(QObject* parent = nullptr);
  ~HttpExchange() override;

  void start(const Target& target, const QByteArray& request, const Rules& rules);
  void abort();
  bool isRunning() const { return m_socket != nullptr; }
  // A stream that keeps delivering whole parts earns a new deadline.
  void restartDeadline();
  qint64 bytesReceived() const { return m_bytes; }
  // What the parser said of the last chunk.
  ReplyParser::Result lastResult() const { return m_lastResult; }
  // What the socket layer said of the last Failure::Socket.
  QAbstractSocket::SocketError socketError() const { return m_socketError; }

  // The silence timer, so a host can show or force it.
  QTimer* silenceTimer() { return &m_silence; }
  void silenceElapsed();

 Q_SIGNALS:
  void connected();  // the request has been sent
  void received(const QByteArray& chunk);
  void ended(HttpExchange::End how);
  void failed(HttpExchange::Failure failure, const QString& description);

 private:
  void onConnected();
  void onReadyRead();
  void onDisconnected();
  void onError(QAbstractSocket::SocketError error);
  void endWith(End how);
  void failWith(Failure failure, const QString& description);
  void dropSocket();

  QPointer<QTcpSocket> m_socket;
  QByteArray m_request;
  QByteArray m_chunk;  // the last chunk read
  Rules m_rules;
  QTimer m_silence;
  QTimer m_deadline;
  qint64 m_bytes = 0;
  ReplyParser::Result m_lastResult = ReplyParser::Result::NeedMore;
  QAbstractSocket::SocketError m_socketError = QAbstractSocket::UnknownSocketError;
  quint64 m_generation = 0;  // changes whenever the running exchange goes
};
