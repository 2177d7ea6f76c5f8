#include "feed/DecoderPool.h"

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <limits>

#include "feed/PictureBuffers.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace decoderpool {

namespace {

// A viewer refreshing every second still gives back after each picture.
constexpr qint64 kLeastApartMs = 750;
// A still shown this recently, by any feed, asks again itself later.
constexpr qint64 kQuietMs = 150;

qint64 nowMs() {
  static const QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return clock.elapsed();
}

std::atomic<qint64> lastStillMs{std::numeric_limits<qint64>::min() / 2};
std::atomic<qint64> lastReleaseMs{std::numeric_limits<qint64>::min() / 2};
std::atomic<bool> queued{false};

}  // namespace

QThreadPool& shared() {
  static QThreadPool pool;
  static const bool sized = [] {
    pool.setMaxThreadCount(qBound(2, QThread::idealThreadCount() / 2, 8));
    return true;
  }();
  Q_UNUSED(sized);
  return pool;
}

void stillShown() { lastStillMs = nowMs(); }

bool releaseFreed(QThreadPool& pool) {
  // Many feeds (a wall) would each ask for it: while stills keep coming their
  // memory is reused anyway, and walking the allocator's lists over and over
  // costs them CPU.
  // No still since the last release: nothing was freed that it did not cover,
  // and asking again would only wake this thread (a wall's every tile would).
  if (lastReleaseMs.load() > lastStillMs.load()) return true;
  const qint64 now = nowMs();
  if (now - lastStillMs.load() < kQuietMs || now - lastReleaseMs.load() < kLeastApartMs)
    return false;
  if (queued.exchange(true)) return true;
  lastReleaseMs = now;
  pool.start([] {
    queued = false;
    PictureBuffers& buffers = PictureBuffers::shared();
    buffers.releaseIdle();
#ifdef __GLIBC__
    // Spares kept mean many pictures refresh together (a wall's tiles): what
    // the allocator holds free is wanted again at their next refresh too.
    if (buffers.idleBytes() == 0) malloc_trim(0);
#endif
  });
  return true;
}

}  // namespace decoderpool
