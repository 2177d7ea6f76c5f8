/*
 * Keeps the server's counters as atomics, so threads can change them without taking a lock. The
 * public ones are open to any caller, while the counts by route and status and the latency figures
 * are private and come in through request. No lock spans the fields, so values read one after
 * another may belong to slightly different moments.
 */
#pragma once

#include <QByteArray>
#include <array>
#include <atomic>

// What the server counts, for /metrics. Updated from every thread.
class Metrics {
 public:
  // Count must stay last: its value, 8, is the number of routes.
  enum class Route { Category, Newest, Search, Submission, Page, Health, Metrics, Other, Count };
  static constexpr std::array<int, 7> kStatuses = {200, 303, 400, 403, 404, 429, 503};
  // Upper bounds in microseconds.
  static constexpr std::array<qint64, 12> kBuckets = {100,   250,   500,   1000,   2500,   5000,
                                                      10000, 25000, 50000, 100000, 250000, 1000000};

  void request(Route route, int status, qint64 micros);

  std::atomic<qint64> cacheHits{0};
  std::atomic<qint64> cacheMisses{0};
  std::atomic<qint64> searches{0};
  std::atomic<qint64> checksInFlight{0};
  std::atomic<qint64> checksQueued{0};
  std::atomic<qint64> pending{0};
  std::atomic<qint64> storeErrors{0};
  std::atomic<qint64> refreshesByNotice{0};
  std::atomic<qint64> refreshesByPoll{0};
  std::atomic<qint64> connectionsShed{0};

  // The Prometheus text format.
  QByteArray text() const;

 private:
  static constexpr int kRoutes = int(Route::Count);
  static constexpr int kStatusSlots = int(kStatuses.size()) + 1;  // the last: any other
  // 8 routes times 8 status slots make 64 counters.
  std::array<std::atomic<qint64>, kRoutes * kStatusSlots> m_requests{};
  std::array<std::atomic<qint64>, kBuckets.size() + 1> m_latency{};
  std::atomic<qint64> m_latencySum{0};
  std::atomic<qint64> m_latencyCount{0};
};
