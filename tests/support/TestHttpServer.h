#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QTcpServer>

class QTcpSocket;

// A scripted HTTP peer on loopback. Each connection waits for a whole request
// header block (CR LF CR LF), records it byte for byte, then plays the next
// queued script; when the queue is empty the last script is played again.
class TestHttpServer : public QObject {
  Q_OBJECT
 public:
  struct Step {
    enum Kind { Send, Delay, Close, Reset };
    Kind kind;
    QByteArray data;
    int ms = 0;
  };
  using Script = QList<Step>;

  static Step send(const QByteArray& data) { return {Step::Send, data, 0}; }
  static Step delay(int ms) { return {Step::Delay, {}, ms}; }
  static Step close() { return {Step::Close, {}, 0}; }
  static Step reset() { return {Step::Reset, {}, 0}; }

  // A whole reply sent in chunks of the given sizes (the rest in one last
  // chunk), then closed unless keepOpen.
  static Script chunked(const QByteArray& reply, const QList<int>& sizes, bool keepOpen = false);
  // "HTTP/1.0 <status>" with the given headers, a Content-Length when
  // withLength, then the body.
  static QByteArray response(int status, const QByteArray& body,
                             const QByteArray& contentType = "image/jpeg",
                             const QList<QByteArray>& extraHeaders = {}, bool withLength = true);

  explicit TestHttpServer(QObject* parent = nullptr);
  ~TestHttpServer() override;

  quint16 port() const;
  QString hostPort() const;  // "127.0.0.1:<port>"

  void enqueue(const Script& script);
  // A script with no steps: the connection is kept open and nothing is sent.
  void enqueueSilence() { enqueue({}); }

  const QList<QByteArray>& requests() const { return m_requests; }
  int connections() const { return m_connections; }

 Q_SIGNALS:
  void requestReceived(int index);
  void scriptFinished(int index);

 private:
  void onNewConnection();
  void play(QTcpSocket* socket, Script script, int index);

  QTcpServer m_server;
  QQueue<Script> m_scripts;
  Script m_last;
  bool m_haveLast = false;
  QList<QByteArray> m_requests;
  int m_connections = 0;
};
