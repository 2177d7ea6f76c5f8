#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

struct GifFileType;

// An animated GIF through giflib, looping, with one palette of 256 colours
// built from sample pictures of the whole animation (median cut).
class GifWriter {
 public:
  GifWriter() = default;
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // errno (or EIO) on failure, 0 when open.
  int open(const QString& path, int width, int height, const QList<QImage>& samples);
  // One frame of RGB24 rows, shown for delay hundredths of a second.
  int add(const uint8_t* rgb, int stride, int delay);
  int close();

  // The palette for the colours in samples (at most 256 entries).
  static std::vector<std::array<uint8_t, 3>> buildPalette(const QList<QImage>& samples);

 private:
  uint8_t nearest(uint8_t r, uint8_t g, uint8_t b);
  int failed();

  GifFileType* m_gif = nullptr;
  int m_fd = -1;
  int m_error = 0;
  int m_width = 0;
  int m_height = 0;
  std::vector<std::array<uint8_t, 3>> m_palette;
  std::vector<int16_t> m_lookup;  // 15-bit colour to palette index, -1 until asked
  std::vector<uint8_t> m_line;
};
