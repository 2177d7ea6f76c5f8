#include "server/HttpWorker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>

#include "server/Reply.h"
#include "server/Responder.h"

namespace {

qint64 monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QString peerText(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6&>(addr);
    if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr))
      inet_ntop(AF_INET, &a6.sin6_addr.s6_addr[12], text, sizeof text);
    else
      inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
  }
  return QString::fromLatin1(text);
}

constexpr qsizetype kReadChunk = 4096;

void watch(int epoll, int op, int fd, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  epoll_ctl(epoll, op, fd, &ev);
}

}  // namespace

void HttpWorker::Queue::push(Connection* c) {
  c->prev = tail;
  c->next = nullptr;
  (tail ? tail->next : head) = c;
  tail = c;
}

void HttpWorker::Queue::unlink(Connection* c) {
  (c->prev ? c->prev->next : head) = c->next;
  (c->next ? c->next->prev : tail) = c->prev;
  c->prev = c->next = nullptr;
}

HttpWorker::HttpWorker(int listenFd, Responder& responder, HandOff handOff, Options options)
    : m_listen(listenFd),
      m_responder(responder),
      m_handOff(std::move(handOff)),
      m_options(options) {
  m_epoll = epoll_create1(EPOLL_CLOEXEC);
  m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  watch(m_epoll, EPOLL_CTL_ADD, m_listen, EPOLLIN);
  watch(m_epoll, EPOLL_CTL_ADD, m_wake, EPOLLIN);
}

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
      if (fd == m_wake) continue;
      if (fd == m_listen) {
        acceptAll();
        continue;
      }
      const auto it = m_connections.find(fd);
      if (it == m_connections.end()) continue;
      Connection* c = it->second;
      if (c->writing)
        onWritable(c);
      else
        onReadable(c);
    }
    expire(monotonicMs());
  }
  // A connection is closed on the thread that opened it.
  m_responder.closeStore();
}

void HttpWorker::acceptAll() {
  for (;;) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int fd =
        accept4(m_listen, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: stop listening until a connection closes, or
      // the loop would spin on the waiting connection.
      if (errno == EMFILE || errno == ENFILE) {
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_listen, nullptr);
        m_acceptPaused = true;
      }
      return;
    }
    auto* c = new Connection;
    c->fd = fd;
    c->peer = peerText(addr);
    c->deadline = monotonicMs() + m_options.requestTimeoutMs;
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
    c->in.resize(had + kReadChunk);
    const ssize_t got = ::recv(c->fd, c->in.data() + had, kReadChunk, 0);
    c->in.resize(had + (got > 0 ? got : 0));
    if (got == 0) return close(c);
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      return close(c);
    }
    if (c->in.size() > request::kMaxHead) break;
  }
  const request::ScanResult scan = request::scan(c->in);
  if (scan.state == request::Scan::Incomplete) return;
  if (scan.state == request::Scan::TooLong) return respond(c, reply::text(400, "Request too long"));
  request::Query query = request::parse(c->in, scan.headLength);
  if (query.kind == request::Query::Kind::Submission) {
    // The check takes seconds; it runs elsewhere and this loop goes on.
    const int fd = c->fd;
    const QString peer = c->peer;
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_reading.unlink(c);
    m_connections.erase(fd);
    delete c;
    m_handOff(fd, std::move(query), peer);
    return;
  }
  respond(c, m_responder.answer(query));
}

void HttpWorker::respond(Connection* c, QByteArray bytes) {
  c->out = std::move(bytes);
  c->sent = 0;
  c->writing = true;
  m_reading.unlink(c);
  c->deadline = monotonicMs() + m_options.replyTimeoutMs;
  m_writing.push(c);
  // Most replies fit the socket buffer at once; the loop waits only for
  // the others.
  if (!onWritable(c)) return;
  watch(m_epoll, EPOLL_CTL_MOD, c->fd, EPOLLOUT);
}

bool HttpWorker::onWritable(Connection* c) {
  while (c->sent < c->out.size()) {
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
  while (::recv(c->fd, sink, sizeof sink, 0) > 0) {
  }
  close(c);
  return false;
}

void HttpWorker::close(Connection* c) {
  (c->writing ? m_writing : m_reading).unlink(c);
  m_connections.erase(c->fd);
  ::close(c->fd);  // also leaves the epoll set
  delete c;
  if (m_acceptPaused) {
    watch(m_epoll, EPOLL_CTL_ADD, m_listen, EPOLLIN);
    m_acceptPaused = false;
  }
}

void HttpWorker::expire(qint64 now) {
  for (Queue* q : {&m_reading, &m_writing})
    while (q->head && q->head->deadline <= now) close(q->head);
}

int HttpWorker::waitMs(qint64 now) const {
  qint64 next = -1;
  for (const Queue* q : {&m_reading, &m_writing})
    if (q->head && (next < 0 || q->head->deadline < next)) next = q->head->deadline;
  if (next < 0) return -1;
  return int(qBound<qint64>(0LL, next - now, 60000LL));
}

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
