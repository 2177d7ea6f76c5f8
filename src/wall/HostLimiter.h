#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

// Keeps at most a few fetches to one host running at once, so a wall of one
// server's cams does not flood it. The others wait their turn, first come
// first served.
class HostLimiter {
 public:
  using Ticket = quint64;
  static constexpr int kPerHost = 4;

  explicit HostLimiter(int perHost = kPerHost) : m_perHost(perHost) {}

  // Runs `start` with its ticket at once when the host has a free place, else
  // when one frees. Host names are compared without regard to case.
  Ticket request(const QString& host, std::function<void(Ticket)> start);
  // The fetch of the ticket ended, or it is no longer wanted: its place (or
  // its turn in the queue) goes, and the next waiting fetch starts.
  void release(Ticket ticket);

  int running(const QString& host) const;
  int waiting(const QString& host) const;

 private:
  struct Waiting {
    Ticket ticket;
    std::function<void(Ticket)> start;
  };
  struct Host {
    QList<Ticket> running;
    QList<Waiting> waiting;
  };

  int m_perHost;
  Ticket m_next = 1;
  QHash<QString, Host> m_hosts;
  QHash<Ticket, QString> m_hostOf;
};
