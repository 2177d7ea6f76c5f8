/*
 * Lends QImages over buffers that return through QImage's cleanup callback once the last copy of a
 * picture is gone. lend() and make() share picture(), which sends a Lent record along with each
 * image. That record holds a reference to the pool, so the pool outlives its pictures. The mutex
 * guards the idle list, size, generation and count, as the last copy may be dropped on another
 * thread.
 */
#include "rtsp/FramePool.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace rtsp {

struct FramePool::Lent {
  std::shared_ptr<FramePool> pool;
  void* data = nullptr;
  quint64 generation = 0;
  bool pooled = false;
};

std::shared_ptr<FramePool> FramePool::create(int owned) {
  return std::shared_ptr<FramePool>(new FramePool(owned));
}

// No lock is needed: a picture still out would have kept the pool alive.
FramePool::~FramePool() { dropIdle(); }

void FramePool::dropIdle() {
  // Takes no lock itself; picture() calls it with the mutex held.
  for (void* data : std::as_const(m_idle)) av_free(data);
  m_idle.clear();
}

qsizetype FramePool::strideOf(const QSize& size, int bytesPerPixel) {
  // Rounds up to a multiple of 64: 1366 pixels of 4 bytes are 5464, which becomes 5504.
  return (qsizetype(size.width()) * bytesPerPixel + 63) & ~qsizetype(63);
}

QImage FramePool::lend(const QSize& size, QImage::Format format, int bytesPerPixel) {
  return picture(size, format, bytesPerPixel, true);
}

QImage FramePool::make(const QSize& size, QImage::Format format, int bytesPerPixel) {
  return picture(size, format, bytesPerPixel, false);
}

bool FramePool::lends(const QImage& picture, const QSize& size, QImage::Format format,
                      int bytesPerPixel) const {
  return !picture.isNull() && picture.size() == size && picture.format() == format &&
         picture.bytesPerLine() == strideOf(size, bytesPerPixel);
}

QImage FramePool::picture(const QSize& size, QImage::Format format, int bytesPerPixel,
                          bool pooled) {
  if (size.isEmpty() || bytesPerPixel <= 0) return {};
  const qsizetype stride = strideOf(size, bytesPerPixel);
  const qsizetype bytes = stride * (qsizetype(size.height()) + 1);
  auto lent = std::make_unique<Lent>();
  lent->pool = shared_from_this();
  if (pooled) {
    QMutexLocker lock(&m_mutex);
    if (bytes != m_bytes) {
      // A new size: the buffers of the old one go, now or when they come back.
      dropIdle();
      m_bytes = bytes;
      ++m_generation;
      // Buffers of the old size still lent out no longer count; their older generation gets them
      // freed on return.
      m_owned = 0;
    }
    lent->generation = m_generation;
    if (!m_idle.isEmpty()) {
      lent->data = m_idle.takeLast();
    } else if (m_owned < m_most) {
      // Counted before the allocation, which runs outside the lock, so that two threads cannot
      // both take the last place.
      ++m_owned;
    } else {
      return {};
    }
    lent->pooled = true;
  }
  if (!lent->data) lent->data = av_malloc(size_t(bytes));
  if (!lent->data) {
    QMutexLocker lock(&m_mutex);
    // Takes the count back, unless a change of size has reset it meanwhile.
    if (lent->pooled && lent->generation == m_generation) --m_owned;
    return {};
  }
  auto* data = static_cast<uchar*>(lent->data);
  return QImage(data, size.width(), size.height(), stride, format, &FramePool::giveBack,
                lent.release());
}

void FramePool::giveBack(void* lent) {
  std::unique_ptr<Lent> l(static_cast<Lent*>(lent));
  // The pool may go with the last picture it lent: it is let go outside its lock.
  const std::shared_ptr<FramePool> pool = std::move(l->pool);
  pool->give(l.get());
}

void FramePool::give(Lent* lent) {
  {
    QMutexLocker lock(&m_mutex);
    if (lent->pooled && lent->generation == m_generation) {
      m_idle.append(lent->data);
      return;
    }
  }
  av_free(lent->data);
}

int FramePool::owned() const {
  QMutexLocker lock(&m_mutex);
  return m_owned;
}

int FramePool::idle() const {
  QMutexLocker lock(&m_mutex);
  return int(m_idle.size());
}

}  // namespace rtsp
