/*
 * Writes a looping GIF in which all frames share one palette. open() derives that palette from the
 * samples, creates the file and writes the header; add() turns each pixel into a palette index and
 * appends a frame; close() ends the stream and syncs it to disk. add() needs an open() that
 * returned 0. giflib sends its output through writeBytes(), which stores the errno of a failed
 * write in m_error, where failed() picks it up.
 */
#include "record/GifWriter.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

namespace {

// Lives on the heap because giflib holds the pointer until the GIF is closed. error points at the
// writer's m_error, so the writer must stay at its address while the GIF is open.
struct WriteTarget {
  int fd;
  int* error;
};

// giflib takes a count smaller than size as a failed write, so a partial write has to be continued
// here and not returned.
int writeBytes(GifFileType* gif, const GifByteType* bytes, int size) {
  auto* target = static_cast<WriteTarget*>(gif->UserData);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(target->fd, bytes + done, size_t(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *target->error = n < 0 ? errno : EIO;
      return done;
    }
    done += int(n);
  }
  return done;
}

// A group of colours that ends up as one palette entry.
struct Box {
  std::vector<std::pair<uint16_t, uint32_t>> colours;  // 15-bit colour, count
};

// which is 0 for red (bits 10 to 14), 1 for green and 2 for blue; the result is 0 to 31. For
// 0x7C00 channel 0 is 31 and the others are 0.
int channel(uint16_t c, int which) { return (c >> (10 - 5 * which)) & 31; }

// How often each colour, cut to five bits a channel, occurs in the samples.
std::vector<uint32_t> histogramOf(const QList<QImage>& samples) {
  std::vector<uint32_t> histogram(32768, 0);
  for (const QImage& sample : samples) {
    const QImage rgb = sample.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
      // Rows of a QImage may be padded at the end, so the pointer is fetched anew for each row.
      const uchar* p = rgb.constScanLine(y);
      for (int x = 0; x < rgb.width(); ++x, p += 3)
        ++histogram[((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3)];
    }
  }
  return histogram;
}

// The box whose colours spread widest on one channel, and that channel; -1 when
// no box can be split.
int widestBox(const std::vector<Box>& boxes, int* bestChannel) {
  int best = -1, bestRange = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    // Colours in a box are distinct, so two of them differ on at least one channel and a box of
    // two or more can be split.
    if (boxes[i].colours.size() < 2) continue;
    for (int ch = 0; ch < 3; ++ch) {
      int lo = 31, hi = 0;
      for (const auto& [c, n] : boxes[i].colours) {
        lo = std::min(lo, channel(c, ch));
        hi = std::max(hi, channel(c, ch));
      }
      if (hi - lo > bestRange) {
        bestRange = hi - lo;
        best = int(i);
        *bestChannel = ch;
      }
    }
  }
  return best;
}

// Cuts the box at the median of the channel: it keeps the lower half and the
// upper half is returned.
Box splitAtMedian(Box& box, int bestChannel) {
  auto& colours = box.colours;
  std::sort(colours.begin(), colours.end(), [bestChannel](const auto& a, const auto& b) {
    return channel(a.first, bestChannel) < channel(b.first, bestChannel);
  });
  uint64_t total = 0;
  for (const auto& entry : colours) total += entry.second;
  uint64_t running = 0;
  size_t cut = 1;
  // Counts matter here, not the number of colours: with counts 5, 1, 1 the total is 7, and 5 * 2
  // >= 7 stops at cut 1.
  for (; cut < colours.size(); ++cut) {
    running += colours[cut - 1].second;
    if (running * 2 >= total) break;
  }
  // With counts 1, 1, 5 the loop runs out at cut 3, which would leave the upper half empty; the
  // clamp makes it 2. Both halves keep a colour, so the averages in buildPalette() never divide by
  // zero.
  cut = std::clamp<size_t>(cut, 1, colours.size() - 1);
  Box upper;
  upper.colours.assign(colours.begin() + long(cut), colours.end());
  colours.resize(cut);
  return upper;
}

}  // namespace

GifWriter::~GifWriter() {
  // Reached with an open GIF when close() was not called. Closing can still write through the
  // target, so the target is deleted after it and the descriptor closed last.
  if (m_gif) {
    int error = 0;
    auto* target = static_cast<WriteTarget*>(m_gif->UserData);
    EGifCloseFile(m_gif, &error);
    delete target;
  }
  if (m_fd >= 0) ::close(m_fd);
}

std::vector<std::array<uint8_t, 3>> GifWriter::buildPalette(const QList<QImage>& samples) {
  const std::vector<uint32_t> histogram = histogramOf(samples);
  std::vector<Box> boxes(1);
  for (uint16_t c = 0; c < 32768; ++c)
    if (histogram[c]) boxes[0].colours.emplace_back(c, histogram[c]);
  // Without any pixels one entry is still needed: colour 0 becomes the palette entry (4, 4, 4).
  if (boxes[0].colours.empty()) boxes[0].colours.emplace_back(0, 1);
  // Split the box with the widest channel range at its median, up to 256 boxes.
  while (boxes.size() < 256) {
    int bestChannel = 0;
    const int best = widestBox(boxes, &bestChannel);
    if (best < 0) break;
    boxes.push_back(splitAtMedian(boxes[size_t(best)], bestChannel));
  }
  std::vector<std::array<uint8_t, 3>> palette;
  for (const Box& box : boxes) {
    uint64_t sum[3] = {}, n = 0;
    for (const auto& [c, count] : box.colours) {
      // A five-bit value stands for eight levels, so its middle is used: 0 gives 4 and 31 gives
      // 252. The count weights the average towards the frequent colours.
      for (int ch = 0; ch < 3; ++ch) sum[ch] += uint64_t(channel(c, ch) * 8 + 4) * count;
      n += count;
    }
    palette.push_back({uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n)});
  }
  return palette;
}

// giflib can fail without a failed write; m_error is then 0 and EIO keeps the caller from seeing
// success.
int GifWriter::failed() { return m_error ? m_error : EIO; }

int GifWriter::open(const QString& path, int width, int height, const QList<QImage>& samples) {
  m_width = width;
  m_height = height;
  m_palette = buildPalette(samples);
  m_lookup.assign(32768, -1);
  m_line.resize(size_t(width));
  m_fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_fd < 0) return errno;
  int error = 0;
  auto* target = new WriteTarget{m_fd, &m_error};
  // From here the target belongs to the open GIF and is freed by close() or the destructor. On
  // failure it is freed here, and the descriptor is left to the destructor.
  m_gif = EGifOpen(target, writeBytes, &error);
  if (!m_gif) {
    delete target;
    return EIO;
  }
  // A colour map of a power of two: the palette padded with black.
  int size = 2;
  while (size < int(m_palette.size())) size *= 2;
  // Five colours give a map of eight. nearest() searches only m_palette, so the padding is never
  // picked.
  ColorMapObject* map = GifMakeMapObject(size, nullptr);
  for (int i = 0; i < size; ++i) {
    const auto c = i < int(m_palette.size()) ? m_palette[size_t(i)] : std::array<uint8_t, 3>{};
    map->Colors[i] = {c[0], c[1], c[2]};
  }
  // The extensions for looping and frame delays exist only in GIF89a.
  EGifSetGifVersion(m_gif, true);
  const int put = EGifPutScreenDesc(m_gif, width, height, 8, 0, map);
  // giflib keeps its own copy of the map, so this one can go whether or not the call worked.
  GifFreeMapObject(map);
  if (put != GIF_OK) return failed();
  // Loop for ever.
  const GifByteType loop[3] = {1, 0, 0};
  if (EGifPutExtensionLeader(m_gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(m_gif, 11, "NETSCAPE2.0") != GIF_OK ||
      EGifPutExtensionBlock(m_gif, 3, loop) != GIF_OK || EGifPutExtensionTrailer(m_gif) != GIF_OK)
    return failed();
  return 0;
}

// The palette is searched once for each 15-bit colour; later pixels of that colour are answered
// from m_lookup.
uint8_t GifWriter::nearest(uint8_t r, uint8_t g, uint8_t b) {
  const int key = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
  int16_t& slot = m_lookup[size_t(key)];
  if (slot >= 0) return uint8_t(slot);
  // Measures from the middle of the 15-bit colour, so the cached answer doesn't depend on which
  // pixel came first: 200 and 203 both become 204.
  const int cr = (r & ~7) + 4, cg = (g & ~7) + 4, cb = (b & ~7) + 4;
  int best = 0, bestDistance = 1 << 30;
  for (size_t i = 0; i < m_palette.size(); ++i) {
    const int dr = cr - m_palette[i][0], dg = cg - m_palette[i][1], db = cb - m_palette[i][2];
    // Green differences weigh most and red least. The sum stays far below the starting 1 << 30, so
    // the first entry is always taken.
    const int d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = int(i);
    }
  }
  slot = int16_t(best);
  return uint8_t(best);
}

int GifWriter::add(const uint8_t* rgb, int stride, int delay) {
  GraphicsControlBlock control{};
  // Each frame covers the whole canvas, so the one before needn't be cleared.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  // The delay applies to the image that follows, so this block has to come before the image
  // descriptor.
  if (EGifPutExtension(m_gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) return failed();
  if (EGifPutImageDesc(m_gif, 0, 0, m_width, m_height, false, nullptr) != GIF_OK) return failed();
  for (int y = 0; y < m_height; ++y) {
    // stride is in bytes and may exceed width * 3.
    const uint8_t* p = rgb + y * stride;
    for (int x = 0; x < m_width; ++x, p += 3) m_line[size_t(x)] = nearest(p[0], p[1], p[2]);
    if (EGifPutLine(m_gif, m_line.data(), m_width) != GIF_OK) return failed();
  }
  return 0;
}

int GifWriter::close() {
  if (!m_gif) return EBADF;
  int error = 0;
  auto* target = static_cast<WriteTarget*>(m_gif->UserData);
  const int rc = EGifCloseFile(m_gif, &error);
  m_gif = nullptr;
  delete target;
  // On this path and the next the descriptor stays in m_fd for the destructor to close.
  if (rc != GIF_OK) return failed();
  if (m_error) return m_error;
  const int fd = m_fd;
  // Cleared first so that the destructor can't close the same descriptor again.
  m_fd = -1;
  // EINVAL means the target can't be synced, as with a pipe, and doesn't count as a failure.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int code = errno;
    ::close(fd);
    return code;
  }
  return ::close(fd) == 0 ? 0 : errno;
}
