#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>
#include <unordered_map>

#include "server/Request.h"

class Responder;

// One serving thread: its own listening socket (SO_REUSEPORT, so the kernel
// spreads connections over the threads) and an epoll loop. Each connection
// sends one request, gets one reply and is closed.
class HttpWorker {
 public:
  struct Options {
    int requestTimeoutMs = 10000;  // a whole request must arrive within this
    int replyTimeoutMs = 30000;    // and the reply must be taken within this
  };
  // Takes a submission away from the loop: the socket, the query and the
  // sender's address; the receiver replies and closes.
  using HandOff = std::function<void(int fd, request::Query query, QString peer)>;

  HttpWorker(int listenFd, Responder& responder, HandOff handOff, Options options);
  ~HttpWorker();

  void start();
  void stop();  // returns when the thread has ended

 private:
  struct Connection {
    int fd = -1;
    QString peer;
    QByteArray in;
    QByteArray out;  // shares the cached reply's bytes
    qsizetype sent = 0;
    qint64 deadline = 0;
    bool writing = false;
    Connection* prev = nullptr;  // in the reading or the writing queue
    Connection* next = nullptr;
  };
  struct Queue {
    Connection* head = nullptr;
    Connection* tail = nullptr;
    void push(Connection* c);
    void unlink(Connection* c);
  };

  void run();
  void acceptAll();
  void onReadable(Connection* c);
  // False once the connection is closed.
  bool onWritable(Connection* c);
  void respond(Connection* c, QByteArray bytes);
  void close(Connection* c);
  void expire(qint64 now);
  int waitMs(qint64 now) const;

  int m_listen;
  int m_epoll = -1;
  int m_wake = -1;
  Responder& m_responder;
  HandOff m_handOff;
  Options m_options;
  std::unordered_map<int, Connection*> m_connections;
  Queue m_reading;
  Queue m_writing;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  bool m_acceptPaused = false;
};

// A listening TCP socket for host:port with SO_REUSEPORT; port 0 picks one.
// Returns -1 and sets error on failure.
int listenOn(const QString& host, quint16 port, QString* error);
quint16 localPort(int fd);
