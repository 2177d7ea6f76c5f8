/*
 * Answers one request per connection from an epoll loop on a single thread, and finds rival
 * listeners through /proc. A connection is accepted, read until its head is complete, then
 * answered from the cache, handed off with its socket, or parked while the store pool works. While
 * the loop runs, connections, queues and the epoll set belong to its thread; a pool callback
 * passes its reply through m_finished and wakes the loop by the eventfd. A connection's state,
 * queue and epoll entry have to change together.
 */
#include "server/HttpWorker.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "server/AccessLog.h"
#include "server/Metrics.h"
#include "server/Reply.h"
#include "server/Responder.h"
#include "server/StorePool.h"

namespace {

qint64 monotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

qint64 monotonicMs() { return monotonicUs() / 1000; }

Metrics::Route routeOf(request::Query::Kind kind) {
  using K = request::Query::Kind;
  switch (kind) {
    case K::Category:
      return Metrics::Route::Category;
    case K::Newest:
      return Metrics::Route::Newest;
    case K::Search:
      return Metrics::Route::Search;
    case K::Submission:
      return Metrics::Route::Submission;
    case K::Page:
      return Metrics::Route::Page;
    case K::Health:
      return Metrics::Route::Health;
    case K::Metrics:
      return Metrics::Route::Metrics;
    default:
      return Metrics::Route::Other;
  }
}

QString peerText(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6&>(addr);
    // An IPv4 client on an IPv6 socket: the last four bytes are its address, printed in plain IPv4
    // form.
    if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr))
      inet_ntop(AF_INET, &a6.sin6_addr.s6_addr[12], text, sizeof text);
    else
      inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
  }
  return QString::fromLatin1(text);
}

constexpr qsizetype kReadChunk = 4096;

// Without EPOLLET, whatever a handler leaves unread or unaccepted is reported again by the next
// epoll_wait.
void watch(int epoll, int op, int fd, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  epoll_ctl(epoll, op, fd, &ev);
}

}  // namespace

// Appending keeps a queue in deadline order, as its connections share one timeout; expire(),
// waitMs() and makeRoom() rely on that and look only at the head.
void HttpWorker::Queue::push(Connection* c) {
  c->prev = tail;
  c->next = nullptr;
  (tail ? tail->next : head) = c;
  tail = c;
}

// c must be on this queue: with null links on both sides, head and tail would both be cleared.
void HttpWorker::Queue::unlink(Connection* c) {
  (c->prev ? c->prev->next : head) = c->next;
  (c->next ? c->next->prev : tail) = c->prev;
  c->prev = c->next = nullptr;
}

HttpWorker::HttpWorker(int listenFd, Responder& responder, StorePool& pool, Metrics& metrics,
                       HandOff handOff, Options options)
    : m_listen(listenFd),
      m_responder(responder),
      m_pool(pool),
      m_metrics(metrics),
      m_handOff(std::move(handOff)),
      m_options(std::move(options)) {
  m_epoll = epoll_create1(EPOLL_CLOEXEC);
  m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  watch(m_epoll, EPOLL_CTL_ADD, m_listen, EPOLLIN);
  watch(m_epoll, EPOLL_CTL_ADD, m_wake, EPOLLIN);
}

// The thread ends before its connections are freed. Pool callbacks hold this and a connection, so
// none may run from here on.
HttpWorker::~HttpWorker() {
  stop();
  for (auto& [fd, c] : m_connections) {
    ::close(fd);
    delete c;
  }
  ::close(m_wake);
  ::close(m_epoll);
  ::close(m_listen);
}

void HttpWorker::start() {
  m_thread = std::thread([this] { run(); });
}

void HttpWorker::stop() {
  if (!m_thread.joinable()) return;
  // Set before the write, because the loop may be asleep without a timeout and must see the flag
  // when it wakes.
  m_stop = true;
  const quint64 one = 1;
  [[maybe_unused]] const auto n = ::write(m_wake, &one, sizeof one);
  m_thread.join();
}

void HttpWorker::run() {
  epoll_event events[256];
  while (!m_stop) {
    const int n = epoll_wait(m_epoll, events, 256, waitMs(monotonicMs()));
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == m_wake) {
        // Reading resets the counter, however many writes it holds. It comes before
        // takeFinished(), so a reply added after the swap wakes the loop again.
        quint64 count = 0;
        [[maybe_unused]] const auto r = ::read(m_wake, &count, sizeof count);
        takeFinished();
        continue;
      }
      if (fd == m_listen) {
        acceptAll();
        continue;
      }
      const auto it = m_connections.find(fd);
      // An earlier event of this batch may have closed the connection, so events carry the fd and
      // not a pointer.
      if (it == m_connections.end()) continue;
      Connection* c = it->second;
      if (c->state == State::Writing)
        onWritable(c);
      else if (c->state == State::Reading)
        onReadable(c);
    }
    expire(monotonicMs());
  }
}

void HttpWorker::makeRoom() {
  // The oldest idle connection goes first: a new client is served before
  // one that has sent nothing for longest.
  if (!m_reading.head) return;
  m_metrics.connectionsShed.fetch_add(1, std::memory_order_relaxed);
  close(m_reading.head);
}

void HttpWorker::acceptAll() {
  // The cap gives open connections their turn; the rest of the backlog is reported again.
  for (int accepted = 0; accepted < 1024; ++accepted) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int fd =
        accept4(m_listen, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) {
        if (m_reading.head) {
          makeRoom();
          continue;
        }
        // Nothing to shed: stop listening until a connection closes, or
        // the loop would spin on the waiting connection.
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_listen, nullptr);
        m_acceptPaused = true;
      }
      return;
    }
    if (qsizetype(m_connections.size()) >= m_options.maxConnections) makeRoom();
    // Checked again because makeRoom() closes nothing when no connection is reading.
    if (qsizetype(m_connections.size()) >= m_options.maxConnections) {
      ::close(fd);  // every slot holds a request being answered
      continue;
    }
    auto* c = new Connection;
    c->fd = fd;
    c->peer = peerText(addr);
    c->deadline = monotonicMs() + m_options.requestTimeoutMs;
    // The queue, the map and the epoll set must all hold c before the first read, which may answer
    // it, hand it off or delete it.
    m_reading.push(c);
    m_connections.emplace(fd, c);
    watch(m_epoll, EPOLL_CTL_ADD, fd, EPOLLIN | EPOLLRDHUP);
    // Most requests are already there.
    onReadable(c);
  }
}

void HttpWorker::onReadable(Connection* c) {
  for (;;) {
    const qsizetype had = c->in.size();
    // Received straight into the buffer, then trimmed: with 4096 bytes held and 100 more received,
    // it grows to 8192 and shrinks to 4196.
    c->in.resize(had + kReadChunk);
    const ssize_t got = ::recv(c->fd, c->in.data() + had, kReadChunk, 0);
    c->in.resize(had + (got > 0 ? got : 0));
    if (got == 0) return close(c);
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      return close(c);
    }
    // Limits the buffer to kMaxHead plus one chunk, however much the client sends.
    if (c->in.size() > request::kMaxHead) break;
  }
  const request::ScanResult scan = request::scan(c->in);
  // The connection keeps its first deadline, so sending byte by byte gains a client no time.
  if (scan.state == request::Scan::Incomplete) return;
  c->startedUs = monotonicUs();
  c->line = accesslog::requestLine(c->in);
  if (scan.state == request::Scan::TooLong) return respond(c, reply::text(400, "Request too long"));
  request::Query query = request::parse(c->in, scan.headLength);
  c->client = accesslog::client(c->peer, query.realIp, m_options.trustedProxy);
  // The head is no longer needed; a spike of connections leaves no buffers.
  c->in = QByteArray();
  dispatch(c, std::move(query));
}

void HttpWorker::dispatch(Connection* c, request::Query query) {
  using Kind = request::Query::Kind;
  const bool serviceRoute = query.kind == Kind::Health || query.kind == Kind::Metrics;
  // A worker serves either the service routes or the others: Health on an ordinary worker becomes
  // NotFound, and so does Newest on a service worker.
  if (serviceRoute != m_options.service && query.kind != Kind::BadRequest)
    query.kind = Kind::NotFound;
  c->route = int(routeOf(query.kind));
  if (query.kind == Kind::Search) m_metrics.searches.fetch_add(1, std::memory_order_relaxed);
  if (query.kind == Kind::Metrics)
    return respond(c, reply::http(200, m_metrics.text(), "text/plain; version=0.0.4"));
  if (query.kind == Kind::Health) return ask(c, std::move(query));
  if (query.kind == Kind::Submission) {
    // The check takes seconds; it runs elsewhere and this loop goes on.
    const int fd = c->fd;
    const QString peer = c->peer;
    // Done by hand, since close() would close the socket too. The receiver owns fd from the
    // hand-off on, so every trace of it goes first.
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_reading.unlink(c);
    m_connections.erase(fd);
    delete c;
    m_handOff(fd, std::move(query), peer);
    return;
  }
  if (std::optional<QByteArray> cached = m_responder.cached(query)) {
    m_metrics.cacheHits.fetch_add(1, std::memory_order_relaxed);
    return respond(c, std::move(*cached));
  }
  m_metrics.cacheMisses.fetch_add(1, std::memory_order_relaxed);
  ask(c, std::move(query));
}

void HttpWorker::ask(Connection* c, request::Query query) {
  const quint64 generation = m_responder.generation();
  // The generation was read before queueing, so a refresh in the meantime cannot file this reply
  // under newer data. Key k at generation 7 is shared as k@7; the same question at generation 8 is
  // asked anew.
  const QString key = StorePool::key(query);
  const bool keep = query.kind != request::Query::Kind::Health;
  Responder* responder = &m_responder;
  // The same question about the same data is asked of the database once.
  const QString shared = key + QLatin1Char('@') + QString::number(generation);
  // Capturing c is sound while the loop runs: a waiting connection is on no queue and not in the
  // epoll set, so neither a timeout, makeRoom() nor an event can delete it.
  const bool queued = m_pool.submit(
      shared, std::move(query), [this, c, generation, key, keep, responder](QByteArray reply) {
        // Errors are not kept, or a passing failure would be repeated from the cache.
        if (keep && accesslog::status(reply) == 200) responder->keep(key, generation, reply);
        {
          std::lock_guard lock(m_finishedMutex);
          m_finished.push_back({c, std::move(reply)});
        }
        const quint64 one = 1;
        [[maybe_unused]] const auto n = ::write(m_wake, &one, sizeof one);
      });
  if (!queued) return respond(c, reply::text(503, "Busy, try later."));
  // Until the pool answers the connection is on no queue and no deadline:
  // the pool always answers.
  m_reading.unlink(c);
  // The callback may already have run by now, but only this thread takes finished replies, and not
  // before this method has returned.
  c->state = State::Waiting;
  epoll_ctl(m_epoll, EPOLL_CTL_DEL, c->fd, nullptr);
}

void HttpWorker::takeFinished() {
  std::vector<Finished> finished;
  {
    // The swap keeps the lock short; callbacks need not wait while replies are sent.
    std::lock_guard lock(m_finishedMutex);
    finished.swap(m_finished);
  }
  for (Finished& f : finished) {
    // respond() expects a connection in the reading queue and in the epoll set, so both are
    // restored first. The old deadline does not matter, as respond() sets a new one.
    f.connection->state = State::Reading;
    m_reading.push(f.connection);
    watch(m_epoll, EPOLL_CTL_ADD, f.connection->fd, EPOLLIN | EPOLLRDHUP);
    respond(f.connection, std::move(f.reply));
  }
}

void HttpWorker::respond(Connection* c, QByteArray bytes) {
  c->out = std::move(bytes);
  c->sent = 0;
  m_reading.unlink(c);
  c->state = State::Writing;
  c->deadline = monotonicMs() + m_options.replyTimeoutMs;
  m_writing.push(c);
  // Most replies fit the socket buffer at once; the loop waits only for
  // the others.
  if (!onWritable(c)) return;
  // Replaces the interest in input as well; unread input would otherwise wake the loop over and
  // over.
  watch(m_epoll, EPOLL_CTL_MOD, c->fd, EPOLLOUT);
}

// Returns true when the socket buffer is full. If 6000 of 10000 bytes were taken, the next call
// goes on at byte 6000.
bool HttpWorker::onWritable(Connection* c) {
  while (c->sent < c->out.size()) {
    // With MSG_NOSIGNAL a vanished client gives an error here instead of a SIGPIPE that could end
    // the process.
    const ssize_t n =
        ::send(c->fd, c->out.constData() + c->sent, size_t(c->out.size() - c->sent), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EINTR) continue;
      close(c);
      return false;
    }
    c->sent += n;
  }
  // Unread bytes at close would reset the connection and could cost the
  // client the end of its reply.
  char sink[1024];
  // At most 64 KiB is discarded, so a client that keeps sending cannot hold up the loop.
  for (int i = 0; i < 64 && ::recv(c->fd, sink, sizeof sink, 0) > 0; ++i) {
  }
  close(c);
  return false;
}

HttpWorker::Queue* HttpWorker::queueOf(const Connection* c) {
  if (c->state == State::Reading) return &m_reading;
  if (c->state == State::Writing) return &m_writing;
  return nullptr;
}

void HttpWorker::close(Connection* c) {
  // Only a connection with a reply has a status to count and log; one closed while reading leaves
  // no trace here.
  if (c->state == State::Writing) {
    const int status = accesslog::status(c->out);
    m_metrics.request(Metrics::Route(c->route), status, monotonicUs() - c->startedUs);
    if (m_options.accessLog) log(c, status);
  }
  if (Queue* q = queueOf(c)) q->unlink(c);
  m_connections.erase(c->fd);
  ::close(c->fd);  // also leaves the epoll set
  delete c;
  if (m_acceptPaused) {
    watch(m_epoll, EPOLL_CTL_ADD, m_listen, EPOLLIN);
    m_acceptPaused = false;
  }
}

void HttpWorker::log(const Connection* c, int status) {
  // The client is still empty when the head was too long to parse. The size is what the socket
  // took, which is less than the reply after a timeout.
  accesslog::write(c->client.isEmpty() ? c->peer : c->client, c->line, status, c->sent,
                   monotonicUs() - c->startedUs);
}

void HttpWorker::expire(qint64 now) {
  for (Queue* q : {&m_reading, &m_writing})
    while (q->head && q->head->deadline <= now) close(q->head);
}

// With heads due at 5200 and 9000 and now at 5000, the wait is 200 ms. An overdue head gives 0,
// and -1 means no deadline at all, so epoll sleeps until an event.
int HttpWorker::waitMs(qint64 now) const {
  qint64 next = -1;
  for (const Queue* q : {&m_reading, &m_writing})
    if (q->head && (next < 0 || q->head->deadline < next)) next = q->head->deadline;
  if (next < 0) return -1;
  return int(qBound<qint64>(0LL, next - now, 60000LL));
}

// An empty host means the wildcard address. The first address that binds and listens wins; error
// may hold an earlier address's failure even then, so callers go by the return value.
int listenOn(const QString& host, quint16 port, QString* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const QByteArray node = host.toUtf8();
  const QByteArray service = QByteArray::number(port);
  if (const int rc = getaddrinfo(node.isEmpty() ? nullptr : node.constData(), service.constData(),
                                 &hints, &found);
      rc != 0) {
    *error = QString::fromLocal8Bit(gai_strerror(rc));
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Has to be set before bind, and on each socket that shares the port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 4096) == 0) break;
    *error = QString::fromLocal8Bit(strerror(errno));
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

quint16 localPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6&>(addr).sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in&>(addr).sin_port);
}

namespace {

struct Listener {
  QByteArray address;  // as /proc/net/tcp writes it, in hex
  quint16 port = 0;
  quint64 inode = 0;
};

// The listening TCP sockets of the machine, as far as /proc shows them.
std::vector<Listener> listeners() {
  std::vector<Listener> out;
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    FILE* f = std::fopen(path, "re");
    if (!f) continue;
    char buf[512];
    bool first = true;
    while (std::fgets(buf, sizeof buf, f)) {
      if (first) {  // the column names
        first = false;
        continue;
      }
      // Collapsing the padding fixes the column numbers: 1 is the local address, 3 the state, 9
      // the inode.
      const QList<QByteArray> fields = QByteArray(buf).simplified().split(' ');
      if (fields.size() < 10 || fields[3] != "0A") continue;  // 0A: listening
      const QList<QByteArray> local = fields[1].split(':');
      if (local.size() != 2) continue;
      bool ok = false;
      // The port is in hex: 1F90 is 8080.
      const quint16 port = quint16(local[1].toUInt(&ok, 16));
      const quint64 inode = fields[9].toULongLong();
      if (ok) out.push_back({local[0], port, inode});
    }
    std::fclose(f);
  }
  return out;
}

bool wildcard(const QByteArray& hexAddress) {
  return std::all_of(hexAddress.begin(), hexAddress.end(), [](char c) { return c == '0'; });
}

// Looks for the process with an fd link reading socket:[inode]. Processes whose fd directory
// cannot be opened are passed over, so -1 can mean an owner that is hidden.
qint64 ownerOf(quint64 inode) {
  const QByteArray want = "socket:[" + QByteArray::number(inode) + "]";
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  qint64 found = -1;
  while (dirent* e = readdir(proc)) {
    // Skips entries of /proc that are not process numbers, such as self.
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    const QByteArray fdDir = "/proc/" + QByteArray(e->d_name) + "/fd";
    DIR* fds = opendir(fdDir.constData());
    if (!fds) continue;
    while (dirent* f = readdir(fds)) {
      char target[64] = {};
      const QByteArray link = fdDir + '/' + f->d_name;
      // readlink adds no terminator, so the comparison uses the returned length.
      const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
      if (n > 0 && QByteArrayView(target, n) == want) {
        found = pid;
        break;
      }
    }
    closedir(fds);
    if (found > 0) break;
  }
  closedir(proc);
  return found;
}

}  // namespace

// SO_REUSEPORT can let a second process bind the same port without an error, so a clash has to be
// looked for.
qint64 otherListener(const std::vector<int>& ours) {
  if (ours.empty()) return 0;
  std::vector<quint64> inodes;
  for (const int fd : ours) {
    struct stat st {};
    if (fstat(fd, &st) == 0) inodes.push_back(quint64(st.st_ino));
  }
  const quint16 port = localPort(ours.front());
  const std::vector<Listener> all = listeners();
  // Stays empty when none of our sockets is listed; wildcard() holds for an empty address, so the
  // port alone then decides.
  QByteArray ourAddress;
  for (const Listener& l : all)
    if (std::find(inodes.begin(), inodes.end(), l.inode) != inodes.end()) ourAddress = l.address;
  for (const Listener& l : all) {
    if (l.port != port || std::find(inodes.begin(), inodes.end(), l.inode) != inodes.end())
      continue;
    // Different addresses clash only if one of them is the wildcard, which covers the other.
    if (l.address != ourAddress && !wildcard(l.address) && !wildcard(ourAddress)) continue;
    return ownerOf(l.inode);
  }
  return 0;
}
