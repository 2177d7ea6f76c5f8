#include "wall/HostLimiter.h"

HostLimiter::Ticket HostLimiter::request(const QString& host, std::function<void(Ticket)> start) {
  const QString key = host.toLower();
  const Ticket ticket = m_next++;
  m_hostOf.insert(ticket, key);
  Host& h = m_hosts[key];
  if (h.running.size() < m_perHost) {
    h.running.append(ticket);
    start(ticket);  // may release tickets itself; nothing here is used after it
  } else {
    h.waiting.append({ticket, std::move(start)});
  }
  return ticket;
}

void HostLimiter::release(Ticket ticket) {
  const auto where = m_hostOf.constFind(ticket);
  if (where == m_hostOf.cend()) return;
  // A copy: erase() below ends the entry it would refer to.
  const QString key = *where;  // NOLINT(performance-unnecessary-copy-initialization)
  m_hostOf.erase(where);
  Host& h = m_hosts[key];
  if (!h.running.removeOne(ticket)) {
    h.waiting.removeIf([ticket](const Waiting& w) { return w.ticket == ticket; });
  }
  if (h.running.size() < m_perHost && !h.waiting.isEmpty()) {
    Waiting next = h.waiting.takeFirst();
    h.running.append(next.ticket);
    next.start(next.ticket);  // may release tickets itself; nothing here is used after it
    return;
  }
  if (h.running.isEmpty() && h.waiting.isEmpty()) m_hosts.remove(key);
}

int HostLimiter::running(const QString& host) const {
  return int(m_hosts.value(host.toLower()).running.size());
}

int HostLimiter::waiting(const QString& host) const {
  return int(m_hosts.value(host.toLower()).waiting.size());
}
