#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>
#include <mutex>
#include <vector>

// Pixel memory for decoded pictures. A buffer a picture no longer uses is kept
// for the next decode (a live stream's frames, fetches back to back), so the
// same pages serve again instead of being freed and faulted in anew. At most
// four buffers and 32 MiB are kept; releaseIdle() gives back all but a quarter
// of what pictures in use hold. Small pictures use the ordinary allocator.
// Safe to use from any thread; outlives its pictures.
class PictureBuffers {
 public:
  PictureBuffers() = default;
  ~PictureBuffers();
  PictureBuffers(const PictureBuffers&) = delete;
  PictureBuffers& operator=(const PictureBuffers&) = delete;

  // The one every decoder shares; it lives as long as the program.
  static PictureBuffers& shared();

  // An image with undefined pixels, in a kept buffer when one fits.
  QImage image(const QSize& size, QImage::Format format);
  // Unmaps the kept buffers that no picture uses, but for the newest that
  // together hold at most a quarter of the bytes pictures in use hold: many
  // pictures refreshed together (a wall's tiles) need their spares again at
  // the next refresh, while a single view's spare is as large as its picture.
  void releaseIdle();
  // Bytes kept for reuse.
  std::size_t idleBytes() const;
  // Bytes of the buffers pictures use.
  std::size_t usedBytes() const;

 private:
  struct Block;
  static void giveBack(void* block);
  void keep(Block* block);

  mutable std::mutex m_lock;
  std::vector<Block*> m_idle;  // the most recently given back last
  std::size_t m_used = 0;      // capacity of the blocks handed out
};
