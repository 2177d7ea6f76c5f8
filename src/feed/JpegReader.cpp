#include "feed/JpegReader.h"

#include <QColorSpace>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <array>

#include "common/JpegErrors.h"
#include "feed/PictureBuffers.h"

namespace jpegreader {

namespace {

// Below QImageReader's high-quality threshold: fast DCT, plain upsampling and scaling.
bool fastFor(int quality) { return quality >= 0 && quality < 50; }

// A progressive picture needs a handful of scans; thousands only cost time
// (each one passes over all coefficients), so a picture with more is refused.
constexpr int kMaxScans = 1000;

// Called by libjpeg as it reads; the only place the scan count can be seen
// before all scans have been paid for.
void onProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > kMaxScans) {
    JpegErrors& errors = JpegErrors::of(info);
    errors.refused = true;
    std::longjmp(errors.jump, 1);
  }
}

// The largest of JPEG's own reductions that still gives at least `wanted`.
unsigned denominatorFor(const QSize& full, const QSize& wanted) {
  unsigned denom = 8;
  while (denom > 1 && (int((full.width() + denom - 1) / denom) < wanted.width() ||
                       int((full.height() + denom - 1) / denom) < wanted.height()))
    denom /= 2;
  return denom;
}

// Comments as QImageReader gives them: "Key: value", else a Description.
void addComment(QImage& image, const QByteArray& comment) {
  const QString text = QString::fromUtf8(comment);
  const int colon = int(text.indexOf(QLatin1String(": ")));
  if (colon == -1 || text.indexOf(QLatin1Char(' ')) < colon)
    image.setText(QStringLiteral("Description"), text);
  else
    image.setText(text.left(colon), text.mid(colon + 2));
}

// Every local the jump can cross lives here, outside the function that sets it.
struct Decode {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  jpeg_progress_mgr progress{};
  QImage image;
  QByteArray icc;
  QList<QByteArray> comments;
};

// Saved markers go with the image's memory at the end, so they are read
// right after the header.
void readMarkers(Decode& d) {
  for (jpeg_saved_marker_ptr m = d.info.marker_list; m; m = m->next) {
    if (m->marker == JPEG_COM) {
      d.comments.append(QByteArray(reinterpret_cast<const char*>(m->data), int(m->data_length)));
    } else if (m->marker == JPEG_APP0 + 2 && m->data_length > 14 &&
               qstrncmp(reinterpret_cast<const char*>(m->data), "ICC_PROFILE", 12) == 0) {
      // Chunks arrive in order in every file seen in practice.
      d.icc.append(reinterpret_cast<const char*>(m->data) + 14, int(m->data_length) - 14);
    }
  }
}

bool run(Decode& d, const QByteArray& encoded, const QSize& fit, int quality, QSize& scaled) {
  // Warnings (damaged data, a short file) are not errors: what decoded is shown.
  d.errors.attach(d.info);
  if (setjmp(d.errors.jump)) return false;
  jpeg_create_decompress(&d.info);
  d.progress.progress_monitor = onProgress;
  d.info.progress = &d.progress;
  jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(encoded.constData()),
               static_cast<unsigned long>(encoded.size()));
  jpeg_save_markers(&d.info, JPEG_COM, 0xFFFF);
  jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
  readMarkers(d);
  const J_COLOR_SPACE source = d.info.jpeg_color_space;
  if (source != JCS_YCbCr && source != JCS_RGB && source != JCS_GRAYSCALE) return false;

  const QSize full(int(d.info.image_width), int(d.info.image_height));
  if (fit.isValid() && !fit.isEmpty() &&
      (full.width() > fit.width() || full.height() > fit.height())) {
    scaled = full.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    d.info.scale_num = 1;
    d.info.scale_denom = denominatorFor(full, scaled);
  }
  const bool fast = fastFor(quality);
  d.info.dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
  d.info.do_fancy_upsampling = fast ? FALSE : TRUE;
  // RGB32 is 0xffRRGGBB in native order.
  d.info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  // The same ceiling QImageReader keeps, so a header cannot ask for gigabytes;
  // a progressive picture also holds all its coefficients at full size.
  jpeg_calc_output_dimensions(&d.info);
  const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
  const qint64 output = qint64(d.info.output_width) * d.info.output_height * 4;
  const qint64 whole = qint64(d.info.image_width) * d.info.image_height * 4;
  if (limit > 0 && (output > limit || (jpeg_has_multiple_scans(&d.info) && whole > limit)))
    return false;
  jpeg_start_decompress(&d.info);

  d.image = PictureBuffers::shared().image(
      QSize(int(d.info.output_width), int(d.info.output_height)), QImage::Format_RGB32);
  if (d.image.isNull()) return false;
  // Many rows a call: the library then passes whole row groups through at once.
  constexpr int kRowsPerCall = 16;
  while (d.info.output_scanline < d.info.output_height) {
    const int first = int(d.info.output_scanline);
    const int count = std::min(kRowsPerCall, int(d.info.output_height) - first);
    std::array<JSAMPROW, kRowsPerCall> rows{};
    for (int i = 0; i < count; ++i) rows[std::size_t(i)] = d.image.scanLine(first + i);
    if (jpeg_read_scanlines(&d.info, rows.data(), JDIMENSION(count)) == 0) break;
  }
  jpeg_finish_decompress(&d.info);

  if (d.info.density_unit == 1) {
    d.image.setDotsPerMeterX(int(100. * d.info.X_density / 2.54));
    d.image.setDotsPerMeterY(int(100. * d.info.Y_density / 2.54));
  } else if (d.info.density_unit == 2) {
    d.image.setDotsPerMeterX(int(100. * d.info.X_density));
    d.image.setDotsPerMeterY(int(100. * d.info.Y_density));
  }
  for (const QByteArray& comment : d.comments) addComment(d.image, comment);
  if (!d.icc.isEmpty()) d.image.setColorSpace(QColorSpace::fromIccProfile(d.icc));
  return true;
}

// JPEG's own reduction leaves less than half to go: a bilinear pass then loses
// next to nothing beside the box filter, at a fraction of its cost.
QImage finish(const QImage& decoded, const QSize& scaled, int quality) {
  if (fastFor(quality)) return decoded.scaled(scaled, Qt::IgnoreAspectRatio);
  if (decoded.width() >= 2 * scaled.width() || decoded.height() >= 2 * scaled.height())
    return decoded.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage out = PictureBuffers::shared().image(scaled, decoded.format());
  out.setDotsPerMeterX(decoded.dotsPerMeterX());
  out.setDotsPerMeterY(decoded.dotsPerMeterY());
  for (const QString& key : decoded.textKeys()) out.setText(key, decoded.text(key));
  out.setColorSpace(decoded.colorSpace());
  QPainter painter(&out);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(QPoint(0, 0), scaled), decoded);
  return out;
}

}  // namespace

std::optional<QImage> read(const QByteArray& encoded, const QSize& fit, int quality) {
  Decode d;
  QSize scaled;
  const bool ok = run(d, encoded, fit, quality, scaled);
  jpeg_destroy_decompress(&d.info);
  // Refused outright: no other reader gets to spend the time instead.
  if (d.errors.refused) return QImage();
  if (!ok) return std::nullopt;
  if (scaled.isValid() && d.image.size() != scaled) d.image = finish(d.image, scaled, quality);
  return d.image;
}

}  // namespace jpegreader
