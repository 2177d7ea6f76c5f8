#include "alerts/GreyFrame.h"

#include "feed/JpegErrors.h"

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

// At most this many samples per cell, across and down: the cell's mean is
// steady enough for the detector, and a large view costs little more than a
// small one (reading the picture's memory is what costs, so few rows).
constexpr int kSamples = 2;
constexpr int kRowSamples = 1;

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
  // Sample positions inside each cell, the same for every row and column of cells.
  const auto samples = [](int cell, int cells, int side, int* at, int most) {
    const int from = int(qint64(cell) * side / cells);
    const int to = std::max(from + 1, int(qint64(cell + 1) * side / cells));
    const int n = std::min(most, to - from);
    for (int i = 0; i < n; ++i) at[i] = from + int((qint64(2 * i + 1) * (to - from)) / (2 * n));
    return n;
  };
  std::vector<int> columns(std::size_t(out.width) * kSamples);
  std::vector<int> columnCount(std::size_t(out.width));
  for (int x = 0; x < out.width; ++x)
    columnCount[std::size_t(x)] =
        samples(x, out.width, w, &columns[std::size_t(x) * kSamples], kSamples);
  int rows[kRowSamples];
  for (int y = 0; y < out.height; ++y) {
    const int rowCount = samples(y, out.height, h, rows, kRowSamples);
    for (int x = 0; x < out.width; ++x) {
      const int* cols = &columns[std::size_t(x) * kSamples];
      const int colCount = columnCount[std::size_t(x)];
      int sum = 0;
      for (int r = 0; r < rowCount; ++r) {
        const uchar* line = source.constScanLine(rows[r]);
        for (int c = 0; c < colCount; ++c) {
          if (grey) {
            sum += line[cols[c]] << 8;
          } else {
            const QRgb px = reinterpret_cast<const QRgb*>(line)[cols[c]];
            // JPEG's own luma weights, so both ways give the same frame.
            sum += 77 * qRed(px) + 150 * qGreen(px) + 29 * qBlue(px);
          }
        }
      }
      const int count = rowCount * colCount * 256;
      out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] =
          std::uint8_t(std::min(255, (sum + count / 2) / count));
    }
  }
  return out;
}
