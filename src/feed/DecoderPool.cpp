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

void releaseFreed(QThreadPool& pool) {
  // Many feeds (a wall) would each ask for it: once in a while is enough there,
  // and walking the allocator's lists over and over costs them CPU.
  static std::atomic<qint64> lastMs{std::numeric_limits<qint64>::min() / 2};
  static std::atomic<bool> queued{false};
  static const QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  const qint64 now = clock.elapsed();
  if (now - lastMs.load() < kLeastApartMs || queued.exchange(true)) return;
  lastMs = now;
  pool.start([] {
    queued = false;
    PictureBuffers::shared().releaseIdle();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  });
}

}  // namespace decoderpool
