#include "alerts/GreyFrame.h"

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace {

// Smaller pictures give too few cells to tell a change from noise; stranger
// shapes are banners or broken servers, not a scene.
constexpr int kMinWidth = 64;
constexpr int kMinHeight = 48;
constexpr int kMaxAspect = 4;
constexpr int kMaxSide = 65500;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings are counted by the library; a damaged picture is refused after.
void onMessage(j_common_ptr) {}

// Every local the jump can cross lives here, outside the function that sets it.
struct Decode {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  std::vector<std::uint8_t> rows;
  int width = 0;
  int height = 0;
};

bool run(Decode& d, const QByteArray& encoded) {
  d.info.err = jpeg_std_error(&d.errors.base);
  d.errors.base.error_exit = onError;
  d.errors.base.output_message = onMessage;
  if (setjmp(d.errors.jump)) return false;
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(encoded.constData()),
               static_cast<unsigned long>(encoded.size()));
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
  const int fullWidth = int(d.info.image_width);
  const int fullHeight = int(d.info.image_height);
  if (fullWidth < kMinWidth || fullHeight < kMinHeight || fullWidth > kMaxSide ||
      fullHeight > kMaxSide || fullWidth > kMaxAspect * fullHeight ||
      fullHeight > kMaxAspect * fullWidth)
    return false;
  const J_COLOR_SPACE source = d.info.jpeg_color_space;
  if (source != JCS_YCbCr && source != JCS_RGB && source != JCS_GRAYSCALE) return false;
  // The largest reduction that still leaves at least the target width.
  unsigned denom = 8;
  while (denom > 1 && int((unsigned(fullWidth) + denom - 1) / denom) < GreyFrame::kWidth)
    denom /= 2;
  d.info.scale_num = 1;
  d.info.scale_denom = denom;
  d.info.out_color_space = JCS_GRAYSCALE;
  d.info.dct_method = JDCT_IFAST;
  d.info.do_fancy_upsampling = FALSE;
  d.info.do_block_smoothing = FALSE;
  jpeg_start_decompress(&d.info);
  d.width = int(d.info.output_width);
  d.height = int(d.info.output_height);
  d.rows.resize(std::size_t(d.width) * std::size_t(d.height));
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = d.rows.data() + std::size_t(d.info.output_scanline) * std::size_t(d.width);
    jpeg_read_scanlines(&d.info, &row, 1);
  }
  jpeg_finish_decompress(&d.info);
  return d.errors.base.num_warnings == 0;
}

// Box filter down to exactly kWidth columns; a narrower decode is stretched.
GreyFrame resample(const Decode& d) {
  GreyFrame out;
  out.width = GreyFrame::kWidth;
  out.height = std::max(1, int((qint64(d.height) * GreyFrame::kWidth + d.width / 2) / d.width));
  out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
  for (int y = 0; y < out.height; ++y) {
    const int y0 = y * d.height / out.height;
    const int y1 = std::max(y0 + 1, (y + 1) * d.height / out.height);
    for (int x = 0; x < out.width; ++x) {
      const int x0 = x * d.width / out.width;
      const int x1 = std::max(x0 + 1, (x + 1) * d.width / out.width);
      int sum = 0;
      for (int sy = y0; sy < y1; ++sy) {
        const std::uint8_t* row = d.rows.data() + std::size_t(sy) * std::size_t(d.width);
        for (int sx = x0; sx < x1; ++sx) sum += row[sx];
      }
      const int count = (y1 - y0) * (x1 - x0);
      out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] =
          std::uint8_t((sum + count / 2) / count);
    }
  }
  return out;
}

}  // namespace

std::optional<GreyFrame> GreyFrame::fromJpeg(const QByteArray& encoded) {
  Decode d;
  const bool ok = run(d, encoded);
  jpeg_destroy_decompress(&d.info);
  if (!ok || d.width <= 0 || d.height <= 0) return std::nullopt;
  return resample(d);
}
