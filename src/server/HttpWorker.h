#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/Request.h"

class Metrics;
class Responder;
class StorePool;

// One serving thread: its own listening socket (SO_REUSEPORT, so the kernel
// spreads connections over the threads) and an epoll loop. Each connection
// sends one request, gets one reply and is closed. Replies from the caches
// are sent at once; what needs the database goes to the store pool and the
// connection waits for it.
class HttpWorker {
 public:
  struct Options {
    int requestTimeoutMs = 10000;  // a whole request must arrive within this
    int replyTimeoutMs = 30000;    // and the reply must be taken within this
    int maxConnections = 4096;     // past this the oldest idle one is closed
    bool service = false;          // serves /healthz and /metrics only
    QString trustedProxy;          // whose X-Real-IP names the client in the log
    bool accessLog = true;
  };
  // Takes a submission away from the loop: the socket, the query and the
  // sender's address; the receiver replies and closes.
  using HandOff = std::function<void(int fd, request::Query query, QString peer)>;

  HttpWorker(int listenFd, Responder& responder, StorePool& pool, Metrics& metrics, HandOff handOff,
             Options options);
  ~HttpWorker();

  void start();
  void stop();  // returns when the thread has ended

 private:
  enum class State { Reading, Waiting, Writing };
  struct Connection {
    int fd = -1;
    State state = State::Reading;
    QString peer;
    QByteArray in;
    QByteArray out;  // shares the cached reply's bytes
    qsizetype sent = 0;
    qint64 deadline = 0;
    qint64 startedUs = 0;  // when the whole request had arrived
    QByteArray line;       // the request line, for the log
    QString client;        // by the proxy rule, for the log
    int route = 0;
    Connection* prev = nullptr;  // in the reading or the writing queue
    Connection* next = nullptr;
  };
  struct Queue {
    Connection* head = nullptr;
    Connection* tail = nullptr;
    void push(Connection* c);
    void unlink(Connection* c);
  };
  struct Finished {
    Connection* connection;
    QByteArray reply;
  };

  void run();
  void acceptAll();
  void makeRoom();
  void onReadable(Connection* c);
  void dispatch(Connection* c, request::Query query);
  void ask(Connection* c, request::Query query);
  void takeFinished();
  // False once the connection is closed.
  bool onWritable(Connection* c);
  void respond(Connection* c, QByteArray bytes);
  void close(Connection* c);
  void log(const Connection* c, int status);
  void expire(qint64 now);
  int waitMs(qint64 now) const;
  Queue* queueOf(const Connection* c);

  int m_listen;
  int m_epoll = -1;
  int m_wake = -1;
  Responder& m_responder;
  StorePool& m_pool;
  Metrics& m_metrics;
  HandOff m_handOff;
  Options m_options;
  std::unordered_map<int, Connection*> m_connections;
  Queue m_reading;
  Queue m_writing;
  std::mutex m_finishedMutex;
  std::vector<Finished> m_finished;  // replies the pool has made
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  bool m_acceptPaused = false;
};

// A listening TCP socket for host:port with SO_REUSEPORT; port 0 picks one.
// Returns -1 and sets error on failure.
int listenOn(const QString& host, quint16 port, QString* error);
quint16 localPort(int fd);

// The process, other than this one, that listens on the port of these
// sockets; 0 when none does (or it cannot be told), -1 when one does whose
// process is not visible.
qint64 otherListener(const std::vector<int>& ours);
