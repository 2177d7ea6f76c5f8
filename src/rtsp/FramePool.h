#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QSize>
#include <memory>

namespace rtsp {

// The buffers a stream's pictures are converted into, used again from frame to
// frame: a fresh buffer for every 1080p picture costs its page faults each
// time, and leaves the allocator holding freed ones long after. The pool owns
// at most `owned` buffers of the current size, lent out or idle.
class FramePool : public std::enable_shared_from_this<FramePool> {
 public:
  static std::shared_ptr<FramePool> create(int owned);
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // A picture of this size in one of the pool's buffers, lines on 64 bytes
  // and a spare line after the last: swscale writes whole blocks, up to a few
  // pixels past a line's end. Null when every buffer is lent out.
  QImage lend(const QSize& size, QImage::Format format, int bytesPerPixel);
  // The same in a buffer of its own, freed when the picture goes; null when
  // the memory cannot be had.
  QImage make(const QSize& size, QImage::Format format, int bytesPerPixel);
  // Whether the picture lies in a buffer this pool would lend for the size.
  bool lends(const QImage& picture, const QSize& size, QImage::Format format,
             int bytesPerPixel) const;

  // Buffers of the current size the pool holds, lent out or idle.
  int owned() const;
  int idle() const;

 private:
  struct Lent;
  explicit FramePool(int owned) : m_most(owned) {}
  static void giveBack(void* lent);
  void give(Lent* lent);
  void dropIdle();
  QImage picture(const QSize& size, QImage::Format format, int bytesPerPixel, bool pooled);
  static qsizetype strideOf(const QSize& size, int bytesPerPixel);

  const int m_most;
  mutable QMutex m_mutex;
  QList<void*> m_idle;
  qsizetype m_bytes = 0;
  quint64 m_generation = 0;  // changes with the size; older buffers are freed on return
  int m_owned = 0;
};

}  // namespace rtsp
