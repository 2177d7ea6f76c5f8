#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class DirectoryStore;
class QTcpServer;
class QTcpSocket;

// The token that opens the moderation page: read from path, or made there
// on first start, readable by its owner only. False with a message when the
// file cannot be made or others may read it.
bool operatorToken(const QString& path, QByteArray* token, QString* error);

// The moderation page on a listener of its own, for the operator only. The
// token, given once as /login?token=..., opens a session held in a cookie;
// every change is a POST that must carry the session's CSRF token. Runs on
// the main thread with the main database connection.
class OperatorDesk : public QObject {
  Q_OBJECT
 public:
  using StoreFn = std::function<DirectoryStore*()>;  // null while the database is away
  OperatorDesk(StoreFn store, QByteArray token, QObject* parent = nullptr);
  ~OperatorDesk() override;

  bool listen(const QString& host, quint16 port, QString* error);
  quint16 port() const;

  // Largest request taken, head and form together.
  static constexpr qsizetype kMaxRequest = 65536;
  static constexpr int kMaxSessions = 64;

 private:
  struct Session {
    QByteArray csrf;
    qint64 lastUsedMs = 0;
    QString message;  // shown once, after a change
  };
  struct Request {
    QByteArray method;
    QByteArray path;
    QHash<QString, QString> query;  // the target's and, for a POST, the form's
    QByteArray cookie;
  };

  void onConnection();
  void onReadable(QTcpSocket* socket);
  // The reply to the bytes come so far; nothing while more are to come.
  std::optional<QByteArray> replyTo(const QByteArray& in);
  // The request line and headers; false when one is broken.
  static bool readHead(const QByteArray& head, Request& r, qsizetype& length);
  QByteArray answer(const Request& r);
  QByteArray change(const Request& r, Session& session);
  QByteArray login(const Request& r);
  Session* sessionOf(const Request& r);

  StoreFn m_store;
  QByteArray m_token;
  QTcpServer* m_server;
  QHash<QByteArray, Session> m_sessions;  // by the cookie's value
};
