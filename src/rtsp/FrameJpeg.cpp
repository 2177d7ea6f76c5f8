/*
 * Compresses a 4:2:0 frame by giving libjpeg the Y, Cb and Cr samples directly, which skips its
 * own colour conversion and downsampling. Each pass of frameJpeg() copies 16 luma lines and 8 of
 * each chroma into a work buffer, padding the right and bottom edges by repetition. Studio-range
 * samples go through a lookup table during that copy. A libjpeg error lands at the setjmp, which
 * cleans up and returns an empty array.
 */
#include "rtsp/FrameJpeg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/JpegErrors.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "rtsp/YuvRange.h"

namespace rtsp {

namespace {

using Table = std::array<JSAMPLE, 256>;

// Studio-range samples stretched to JPEG's full range: luma 16-235, chroma
// 16-240 around 128, as swscale reads a stream that does not say otherwise.
Table stretched(double centre, double low, double scale) {
  Table table{};
  // For luma, 16 becomes 0, 126 becomes 128 and 235 becomes 255; samples outside the studio range,
  // such as 10, are clamped instead of wrapping round.
  for (int v = 0; v < 256; ++v)
    table[size_t(v)] = JSAMPLE(std::clamp(std::lround((v - low) * scale + centre), 0L, 255L));
  return table;
}

const Table& lumaTable() {
  // Built on first use; the language makes this initialisation happen once even with several
  // threads.
  static const Table table = stretched(0, 16, 255.0 / 219.0);
  return table;
}

const Table& chromaTable() {
  static const Table table = stretched(128, 128, 255.0 / 224.0);
  return table;
}

// One line of samples into a block-wide row, the last sample repeated into the
// padding JPEG's blocks read.
void copyRow(const uint8_t* from, int count, JSAMPLE* to, int width, const Table* table) {
  if (table) {
    for (int x = 0; x < count; ++x) to[x] = (*table)[from[x]];
  } else {
    std::copy(from, from + count, to);
  }
  // Reads to[count - 1], so count must be at least 1; frameJpeg() ensures that by refusing empty
  // sizes.
  std::fill(to + count, to + width, to[count - 1]);
}

}  // namespace

QByteArray frameJpeg(const AVFrame* frame, int quality) {
  bool fullRange = false;
  if (plainYuv(AVPixelFormat(frame->format), &fullRange) != AV_PIX_FMT_YUV420P) return {};
  const int width = frame->width;
  const int height = frame->height;
  if (width <= 0 || height <= 0) return {};
  // Raw input goes in whole rows of blocks: 16 luma lines, 8 of each chroma.
  const int lumaWidth = (width + 15) & ~15;
  const int chromaWidth = lumaWidth / 2;
  // Odd sizes round up, as the last chroma sample covers a single luma column or line: a width of
  // 1917 has 959 chroma samples, padded to a chromaWidth of 960.
  const int chromaCount = (width + 1) / 2;
  const int chromaHeight = (height + 1) / 2;
  const Table* luma = fullRange ? nullptr : &lumaTable();
  const Table* chroma = fullRange ? nullptr : &chromaTable();

  // Holds 16 luma rows, then 8 rows of Cb and 8 of Cr, which together make the 16 chroma rows.
  std::vector<JSAMPLE> rows(size_t(lumaWidth) * 16 + size_t(chromaWidth) * 16);
  std::array<JSAMPROW, 16> y{};
  std::array<JSAMPROW, 8> cb{};
  std::array<JSAMPROW, 8> cr{};
  for (int r = 0; r < 16; ++r) y[size_t(r)] = rows.data() + size_t(r) * size_t(lumaWidth);
  JSAMPLE* chromaRows = rows.data() + size_t(lumaWidth) * 16;
  for (int r = 0; r < 8; ++r) {
    cb[size_t(r)] = chromaRows + size_t(r) * size_t(chromaWidth);
    cr[size_t(r)] = chromaRows + size_t(r + 8) * size_t(chromaWidth);
  }
  std::array<JSAMPARRAY, 3> planes{y.data(), cb.data(), cr.data()};

  struct Output {
    unsigned char* data = nullptr;
    unsigned long size = 0;
  } out;
  jpeg_compress_struct info{};
  JpegErrors errors;
  // Attached before jpeg_create_compress, because creation can already fail through the error
  // handler. The zeroed info lets the cleanup below run even then.
  errors.attach(info);
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(out.data);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out.data, &out.size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_YCbCr;
  // The defaults depend on in_color_space and also set the sampling factors, so this belongs after
  // the former and before the 2x2 and 1x1 factors below.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.raw_data_in = TRUE;
  info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const int top = int(info.next_scanline);
    for (int r = 0; r < 16; ++r) {
      const int line = std::min(top + r, height - 1);
      copyRow(frame->data[0] + qsizetype(line) * frame->linesize[0], width, y[size_t(r)], lumaWidth,
              luma);
    }
    for (int r = 0; r < 8; ++r) {
      const int line = std::min(top / 2 + r, chromaHeight - 1);
      copyRow(frame->data[1] + qsizetype(line) * frame->linesize[1], chromaCount, cb[size_t(r)],
              chromaWidth, chroma);
      copyRow(frame->data[2] + qsizetype(line) * frame->linesize[2], chromaCount, cr[size_t(r)],
              chromaWidth, chroma);
    }
    jpeg_write_raw_data(&info, planes.data(), 16);
  }
  jpeg_finish_compress(&info);
  // Copied only after jpeg_finish_compress, which writes the tail and sets the final pointer and
  // size.
  QByteArray jpeg(reinterpret_cast<const char*>(out.data), qsizetype(out.size));
  jpeg_destroy_compress(&info);
  std::free(out.data);
  return jpeg;
}

}  // namespace rtsp
