#include "feed/DecoderPool.h"

#include <QThread>
#include <QThreadPool>
#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace decoderpool {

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
#ifdef __GLIBC__
  static std::atomic<bool> queued{false};
  if (queued.exchange(true)) return;
  pool.start([] {
    queued = false;
    malloc_trim(0);
  });
#else
  Q_UNUSED(pool);
#endif
}

}  // namespace decoderpool
