#include "feed/DecoderPool.h"

#include <QThread>
#include <QThreadPool>
#include <atomic>

#include "feed/PictureBuffers.h"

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
  static std::atomic<bool> queued{false};
  if (queued.exchange(true)) return;
  pool.start([] {
    queued = false;
    PictureBuffers::shared().releaseIdle();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  });
}

}  // namespace decoderpool
