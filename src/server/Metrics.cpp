/*
 * Counts answered requests by route, status and latency, and writes them out with the other
 * counters in the Prometheus text format. request() adds to atomics without a lock, so several
 * threads may call it at once. text() loads them one at a time, so a reading taken under load may
 * show a request in one figure and not yet in another.
 */
#include "server/Metrics.h"

namespace {

// The order must match Metrics::Route, whose value is the index; route is not checked here.
const char* routeName(int route) {
  static const char* names[] = {"category", "newest", "search",  "submission",
                                "page",     "health", "metrics", "other"};
  return names[route];
}

void line(QByteArray& out, const QByteArray& name, qint64 value) {
  out += name + ' ' + QByteArray::number(value) + '\n';
}

}  // namespace

void Metrics::request(Route route, int status, qint64 micros) {
  // Starts at the slot after the listed statuses, which text() prints as "other"; a listed status
  // replaces it.
  int slot = int(kStatuses.size());
  for (int i = 0; i < int(kStatuses.size()); ++i)
    if (kStatuses[size_t(i)] == status) slot = i;
  m_requests[size_t(route) * size_t(kStatusSlots) + size_t(slot)].fetch_add(
      1, std::memory_order_relaxed);
  // Bounds are inclusive, and a time above the last one lands in the extra bucket, printed as
  // +Inf. Each request is added to one bucket only; text() does the summing.
  size_t bucket = 0;
  while (bucket < kBuckets.size() && micros > kBuckets[bucket]) ++bucket;
  m_latency[bucket].fetch_add(1, std::memory_order_relaxed);
  m_latencySum.fetch_add(micros, std::memory_order_relaxed);
  m_latencyCount.fetch_add(1, std::memory_order_relaxed);
}

QByteArray Metrics::text() const {
  QByteArray out;
  out +=
      "# HELP ovisto_requests_total Requests answered, by route and status.\n"
      "# TYPE ovisto_requests_total counter\n";
  for (int r = 0; r < kRoutes; ++r)
    for (int s = 0; s < kStatusSlots; ++s) {
      const qint64 n =
          m_requests[size_t(r) * size_t(kStatusSlots) + size_t(s)].load(std::memory_order_relaxed);
      // A route and status pair appears only once it has been counted.
      if (n == 0) continue;
      const QByteArray status =
          s < int(kStatuses.size()) ? QByteArray::number(kStatuses[size_t(s)]) : "other";
      line(out,
           QByteArray("ovisto_requests_total{path=\"") + routeName(r) + "\",status=\"" + status +
               "\"}",
           n);
    }
  out +=
      "# HELP ovisto_request_duration_seconds Time from a whole request to its reply sent.\n"
      "# TYPE ovisto_request_duration_seconds histogram\n";
  // Prometheus buckets include the smaller ones: counts of 3, 2 and 1 are printed as 3, 5 and 6.
  qint64 cumulative = 0;
  for (size_t b = 0; b <= kBuckets.size(); ++b) {
    cumulative += m_latency[b].load(std::memory_order_relaxed);
    // Bounds are kept in microseconds and printed in seconds, so 2500 becomes 0.0025.
    const QByteArray le =
        b < kBuckets.size() ? QByteArray::number(double(kBuckets[b]) / 1e6, 'g', 6) : "+Inf";
    line(out, "ovisto_request_duration_seconds_bucket{le=\"" + le + "\"}", cumulative);
  }
  out += "ovisto_request_duration_seconds_sum " +
         QByteArray::number(double(m_latencySum.load()) / 1e6, 'f', 6) + '\n';
  line(out, "ovisto_request_duration_seconds_count", m_latencyCount.load());
  // Holds references, since atomics cannot be copied; each value is loaded when its line is
  // written.
  const struct {
    const char* name;
    const char* type;
    const char* help;
    const std::atomic<qint64>& value;
  } plain[] = {
      {"ovisto_cache_hits_total", "counter", "Replies sent from a cache.", cacheHits},
      {"ovisto_cache_misses_total", "counter", "Replies made from the database.", cacheMisses},
      {"ovisto_searches_total", "counter", "Search requests.", searches},
      {"ovisto_checks_in_flight", "gauge", "Picture checks running.", checksInFlight},
      {"ovisto_checks_queued", "gauge", "Picture checks waiting to run.", checksQueued},
      {"ovisto_pending_cams", "gauge", "Submissions waiting for an operator.", pending},
      {"ovisto_store_errors_total", "counter", "Failed database requests.", storeErrors},
      {"ovisto_refreshes_by_notice_total", "counter", "Cache rebuilds on a database notification.",
       refreshesByNotice},
      {"ovisto_refreshes_by_poll_total", "counter", "Cache rebuilds found by polling.",
       refreshesByPoll},
      {"ovisto_connections_shed_total", "counter",
       "Idle connections closed to make room for new ones.", connectionsShed},
  };
  for (const auto& m : plain) {
    out +=
        QByteArray("# HELP ") + m.name + ' ' + m.help + "\n# TYPE " + m.name + ' ' + m.type + '\n';
    line(out, m.name, m.value.load(std::memory_order_relaxed));
  }
  return out;
}
