#include "alerts/GreyFrame.h"

#include <algorithm>
#include <array>

#include "common/JpegErrors.h"

namespace {

// Smaller pictures give too few cells to tell a change from noise; stranger
// shapes are banners or broken servers, not a scene.
constexpr int kMinWidth = 64;
constexpr int kMinHeight = 48;
constexpr int kMaxAspect = 4;
constexpr int kMaxSide = 65500;

bool usableShape(int width, int height) {
  return width >= kMinWidth && height >= kMinHeight && width <= kMaxSide && height <= kMaxSide &&
         width <= kMaxAspect * height && height <= kMaxAspect * width;
}

int frameHeight(int width, int height) {
  return std::max(1, int((qint64(height) * GreyFrame::kWidth + width / 2) / width));
}

// Every local the jump can cross lives here, outside the function that sets it.
struct Decode {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  std::vector<std::uint8_t> rows;
  int width = 0;
  int height = 0;
};

bool run(Decode& d, const QByteArray& encoded) {
  // Warnings are counted by the library; a damaged picture is refused after.
  d.errors.attach(d.info);
  if (setjmp(d.errors.jump)) return false;
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(encoded.constData()),
               static_cast<unsigned long>(encoded.size()));
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
  const int fullWidth = int(d.info.image_width);
  const int fullHeight = int(d.info.image_height);
  if (!usableShape(fullWidth, fullHeight)) return false;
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
  out.height = frameHeight(d.width, d.height);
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

bool GreyFrame::looksWhole(const QByteArray& encoded) {
  // The end-of-image marker, allowing the padding some servers append.
  qsizetype end = encoded.size();
  const qsizetype floor = std::max<qsizetype>(0, end - 64);
  while (end > floor && (encoded[end - 1] == '\0' || encoded[end - 1] == '\n' ||
                         encoded[end - 1] == '\r' || encoded[end - 1] == ' '))
    --end;
  return end >= 4 && uchar(encoded[0]) == 0xFF && uchar(encoded[1]) == 0xD8 &&
         uchar(encoded[end - 2]) == 0xFF && uchar(encoded[end - 1]) == 0xD9;
}

std::optional<GreyFrame> GreyFrame::fromImage(const QImage& image) {
  if (image.isNull() || image.width() < kWidth || !usableShape(image.width(), image.height()))
    return std::nullopt;
  const bool grey = image.format() == QImage::Format_Grayscale8;
  const bool rgb32 = image.format() == QImage::Format_RGB32 ||
                     image.format() == QImage::Format_ARGB32 ||
                     image.format() == QImage::Format_ARGB32_Premultiplied;
  const QImage source = grey || rgb32 ? image : image.convertToFormat(QImage::Format_RGB32);
  const int w = source.width();
  const int h = source.height();
  GreyFrame out;
  out.width = kWidth;
  out.height = frameHeight(w, h);
  out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
  // One pixel at the centre of each output pixel's box, on every other row:
  // the detector averages the 8 x 8 of a cell, which takes out the noise a box
  // filter would, and reading the picture's memory is what costs, so each row
  // read (all its cache lines) serves two rows of the frame.
  std::array<int, kWidth> columns{};
  for (int x = 0; x < kWidth; ++x)
    columns[std::size_t(x)] = int(qint64(2 * x + 1) * w / (2 * kWidth));
  const std::size_t stride = std::size_t(out.width);
  for (int y = 0; y < out.height; y += 2) {
    const int rows = std::min(2, out.height - y);
    const int row = int((qint64(2 * y + rows) * h) / (2 * out.height));
    const uchar* line = source.constScanLine(row);
    std::uint8_t* to = out.pixels.data() + std::size_t(y) * stride;
    if (grey) {
      for (int x = 0; x < kWidth; ++x) to[x] = line[columns[std::size_t(x)]];
    } else {
      const auto* pixels = reinterpret_cast<const QRgb*>(line);
      for (int x = 0; x < kWidth; ++x) {
        const QRgb px = pixels[columns[std::size_t(x)]];
        // JPEG's own luma weights, so both ways give the same frame.
        to[x] = std::uint8_t((77 * qRed(px) + 150 * qGreen(px) + 29 * qBlue(px) + 128) >> 8);
      }
    }
    if (rows == 2) std::copy_n(to, stride, to + stride);
  }
  return out;
}
