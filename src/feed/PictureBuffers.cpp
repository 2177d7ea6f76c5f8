#include "feed/PictureBuffers.h"

#include <sys/mman.h>

#include <algorithm>
#include <limits>
#include <new>

namespace {

// Below this the allocator reuses memory well by itself.
constexpr std::size_t kSmallest = 256 * 1024;
// Enough for a live stream's frames in flight and a still's two sizes.
constexpr std::size_t kMostKept = 4;
// Larger pictures (a full-size 12-megapixel decode) are rare: not worth holding.
constexpr std::size_t kMostKeptBytes = 32 * 1024 * 1024;
// Spares outlast releaseIdle() up to this share of the bytes in use (1 in 4).
constexpr std::size_t kSpareShare = 4;
// The pixels start a cache line into the mapping, after its header.
constexpr std::size_t kHeader = 64;

}  // namespace

struct PictureBuffers::Block {
  PictureBuffers* owner;
  std::size_t bytes;  // the whole mapping, header included

  uchar* pixels() { return reinterpret_cast<uchar*>(this) + kHeader; }
  std::size_t capacity() const { return bytes - kHeader; }
};

PictureBuffers::~PictureBuffers() {
  for (Block* block : m_idle) munmap(block, block->bytes);
}

PictureBuffers& PictureBuffers::shared() {
  // Never destroyed: pictures may outlive every other static.
  static auto* buffers = new PictureBuffers;
  return *buffers;
}

QImage PictureBuffers::image(const QSize& size, QImage::Format format) {
  if (size.isEmpty() || format == QImage::Format_Invalid) return {};
  const int depth = int(QImage::toPixelFormat(format).bitsPerPixel());
  const qsizetype line = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
  const auto needed = std::size_t(line) * std::size_t(size.height());
  if (needed < kSmallest || line > std::numeric_limits<int>::max()) return {size, format};

  Block* block = nullptr;
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    // The newest that fits without wasting more than a quarter of it.
    const auto it = std::find_if(m_idle.rbegin(), m_idle.rend(), [needed](const Block* b) {
      return b->capacity() >= needed && b->capacity() - needed <= b->capacity() / 4;
    });
    if (it != m_idle.rend()) {
      block = *it;
      m_idle.erase(std::next(it).base());
      m_used += block->capacity();
    }
  }
  if (!block) {
    const std::size_t bytes = needed + kHeader;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return {};
    block = new (memory) Block{this, bytes};
    const std::lock_guard<std::mutex> lock(m_lock);
    m_used += block->capacity();
  }
  QImage out(block->pixels(), size.width(), size.height(), line, format, &PictureBuffers::giveBack,
             block);
  if (out.isNull()) giveBack(block);
  return out;
}

void PictureBuffers::giveBack(void* info) {
  auto* block = static_cast<Block*>(info);
  block->owner->keep(block);
}

void PictureBuffers::keep(Block* block) {
  std::vector<Block*> dropped;
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_used -= block->capacity();
    m_idle.push_back(block);
    // The oldest go first, until both limits hold.
    std::size_t bytes = 0;
    for (const Block* b : m_idle) bytes += b->capacity();
    while (!m_idle.empty() && (m_idle.size() > kMostKept || bytes > kMostKeptBytes)) {
      bytes -= m_idle.front()->capacity();
      dropped.push_back(m_idle.front());
      m_idle.erase(m_idle.begin());
    }
  }
  for (Block* b : dropped) munmap(b, b->bytes);
}

void PictureBuffers::releaseIdle() {
  std::vector<Block*> dropped;
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Block*> kept;
    std::size_t keptBytes = 0;
    for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) {
      if (keptBytes + (*it)->capacity() <= m_used / kSpareShare) {
        keptBytes += (*it)->capacity();
        kept.insert(kept.begin(), *it);
      } else {
        dropped.push_back(*it);
      }
    }
    m_idle.swap(kept);
  }
  for (Block* block : dropped) munmap(block, block->bytes);
}

std::size_t PictureBuffers::usedBytes() const {
  const std::lock_guard<std::mutex> lock(m_lock);
  return m_used;
}

std::size_t PictureBuffers::idleBytes() const {
  const std::lock_guard<std::mutex> lock(m_lock);
  std::size_t bytes = 0;
  for (const Block* block : m_idle) bytes += block->capacity();
  return bytes;
}
