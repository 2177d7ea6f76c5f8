/*
 * Turns a list of JPEG pictures into an MP4, WebM or GIF file. exportFolder() collects a folder's
 * pictures for exportFrames(), which picks the format from the extension, opens an ExportFile and
 * lets writeFrames() loop over the list. JpegDecoder decodes a picture, Fitter scales it into one
 * shared frame, stamp() adds the time if asked, and a Sink encodes the frame. The first readable
 * picture fixes the output size and opens the Sink. An error or a cancel returns early, and the
 * target gets its name only after the Sink has finished and closed.
 */
#include "record/Exporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cerrno>
#include <cmath>
#include <memory>

#include "record/ExportFile.h"
#include "record/GifWriter.h"
#include "rtsp/YuvRange.h"

namespace timelapse {

namespace {

// FFmpeg's free functions for frames, packets and codec contexts take the address of a pointer and
// null it, so these deleters pass the address of their own copy.
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

QString avText(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buffer, sizeof buffer);
  return QString::fromLocal8Bit(buffer);
}

// Sorts FFmpeg codes, and errno values wrapped in AVERROR, into the export's errors. ENOENT counts
// as unwritable because it concerns the output path; an input file that cannot be opened becomes a
// skipped picture instead.
Result fromAv(int code) {
  if (code == AVERROR(ENOSPC) || code == AVERROR(EDQUOT)) return {Error::DiskFull, {}};
  if (code == AVERROR(EACCES) || code == AVERROR(EROFS) || code == AVERROR(ENOENT))
    return {Error::Unwritable, avText(code)};
  return {Error::Encoder, avText(code)};
}

// A JPEG whose start and end markers are there; a truncated file is not
// decoded into a half-grey picture.
bool looksWhole(const QByteArray& bytes) {
  if (bytes.size() < 4 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8) return false;
  // Zero bytes and line ends after the end marker are ignored, so a file ending in FF D9 00 0A
  // still counts as whole. Stopping at 2 keeps the two reads below inside the data.
  qsizetype end = bytes.size();
  while (end > 2 && (bytes[end - 1] == '\0' || bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
    --end;
  return uchar(bytes[end - 2]) == 0xFF && uchar(bytes[end - 1]) == 0xD9;
}

// FFmpeg's JPEG decoder, strict about errors.
class JpegDecoder {
 public:
  JpegDecoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec) return;
    m_ctx.reset(avcodec_alloc_context3(codec));
    // One thread means no pictures held back for frame threading, so the receive right after a
    // send can return that same picture.
    m_ctx->thread_count = 1;
    // Makes the decoder report an error where it would otherwise patch over bad data and return a
    // picture.
    m_ctx->err_recognition |= AV_EF_EXPLODE;
    if (avcodec_open2(m_ctx.get(), codec, nullptr) < 0) m_ctx.reset();
    m_packet.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
  }
  bool ready() const { return m_ctx != nullptr; }

  // The decoded picture, or null for a damaged one.
  const AVFrame* decode(const QByteArray& bytes) {
    if (!looksWhole(bytes)) return nullptr;
    // The one frame is reused, so a picture returned earlier is gone after the next call; callers
    // must finish with it first.
    av_frame_unref(m_frame.get());
    m_packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData()));
    m_packet->size = int(bytes.size());
    if (avcodec_send_packet(m_ctx.get(), m_packet.get()) < 0) return nullptr;
    const int got = avcodec_receive_frame(m_ctx.get(), m_frame.get());
    // The packet only borrowed the caller's bytes, which may be a temporary that ends with the
    // call.
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (got < 0 || m_frame->width <= 0 || m_frame->height <= 0) return nullptr;
    if (m_frame->decode_error_flags || (m_frame->flags & AV_FRAME_FLAG_CORRUPT)) return nullptr;
    return m_frame.get();
  }

 private:
  CodecPtr m_ctx;
  PacketPtr m_packet;
  FramePtr m_frame;
};

// Returns a scaling context for this input and output, reusing old when nothing has changed. A
// full-range source is declared as such, so for YUV output its 0 to 255 is squeezed into the
// limited video range, while RGB output stays full range.
SwsContext* scaler(SwsContext* old, const AVFrame* in, int dw, int dh, AVPixelFormat out,
                   int flags) {
  bool fullRange = false;
  const AVPixelFormat source = rtsp::plainYuv(AVPixelFormat(in->format), &fullRange);
  SwsContext* sws = sws_getCachedContext(old, in->width, in->height, source, dw, dh, out, flags,
                                         nullptr, nullptr, nullptr);
  if (sws && fullRange) {
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(sws, coefficients, 1, coefficients, out == AV_PIX_FMT_RGB24 ? 1 : 0, 0,
                             1 << 16, 1 << 16);
  }
  return sws;
}

// Scales a decoded picture into the output frame, letterboxed.
class Fitter {
 public:
  Fitter(int width, int height, AVPixelFormat format) : m_w(width), m_h(height), m_fmt(format) {}

  void fit(const AVFrame* in, AVFrame* out) {
    int dw = m_w;
    int dh = m_h;
    // A picture of another size keeps its shape and is centred. For a 1920x1080 output, a 640x480
    // picture has scale factors 3 and 2.25; the smaller gives 1440x1080, placed at x 240, y 0.
    // Sizes are rounded down to even numbers, but not below 2.
    if (in->width != m_w || in->height != m_h) {
      const double scale = std::min(double(m_w) / in->width, double(m_h) / in->height);
      dw = std::max(2, int(std::lround(in->width * scale)) & ~1);
      dh = std::max(2, int(std::lround(in->height * scale)) & ~1);
      dw = std::min(dw, m_w);
      dh = std::min(dh, m_h);
      // The frame still holds the previous picture, whose edges would otherwise show in the bars.
      clear(out);
    }
    // Even offsets are needed because the chroma planes have half the resolution and start at x /
    // 2 and y / 2.
    const int x = ((m_w - dw) / 2) & ~1;
    const int y = ((m_h - dh) / 2) & ~1;
    // sws_getCachedContext frees the old context itself when it makes a new one, so ownership is
    // released first to avoid a double free.
    m_sws.reset(scaler(m_sws.release(), in, dw, dh, m_fmt, SWS_BICUBIC));
    if (!m_sws) return;
    uint8_t* dst[4] = {};
    int strides[4] = {};
    for (int p = 0; p < 4 && out->data[p]; ++p) {
      const bool chroma = m_fmt == AV_PIX_FMT_YUV420P && p > 0;
      const int bytesPerPixel = m_fmt == AV_PIX_FMT_RGB24 ? 3 : 1;
      dst[p] = out->data[p] + (chroma ? y / 2 : y) * out->linesize[p] +
               (chroma ? x / 2 : x) * bytesPerPixel;
      strides[p] = out->linesize[p];
    }
    sws_scale(m_sws.get(), in->data, in->linesize, 0, in->height, dst, strides);
  }

 private:
  void clear(AVFrame* out) const {
    if (m_fmt == AV_PIX_FMT_YUV420P) {
      // Black in limited-range YUV is luma 16 with both chroma planes at the neutral 128; in RGB
      // it is plain 0.
      for (int row = 0; row < m_h; ++row) memset(out->data[0] + row * out->linesize[0], 16, m_w);
      for (int p = 1; p < 3; ++p)
        for (int row = 0; row < m_h / 2; ++row)
          memset(out->data[p] + row * out->linesize[p], 128, m_w / 2);
    } else {
      for (int row = 0; row < m_h; ++row) memset(out->data[0] + row * out->linesize[0], 0, m_w * 3);
    }
  }

  int m_w, m_h;
  AVPixelFormat m_fmt;
  std::unique_ptr<SwsContext, SwsFree> m_sws;
};

// The picture's time, white on black, into the bottom right corner.
void stamp(AVFrame* out, AVPixelFormat fmt, const QDateTime& time) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;  // no fonts
  const QString text = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  QFont font;
  // The text scales with the output: at a height of 1080 the font is 36 pixels and the padding 12,
  // and the font never goes below 10 pixels.
  font.setPixelSize(std::max(10, out->height / 30));
  const QFontMetrics metrics(font);
  const int pad = font.pixelSize() / 3;
  const int w = std::min(out->width, metrics.horizontalAdvance(text) + 2 * pad) & ~1;
  const int h = std::min(out->height, metrics.height() + 2 * pad) & ~1;
  QImage box(w, h, QImage::Format_Grayscale8);
  box.fill(Qt::black);
  {
    QPainter painter(&box);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box.rect(), Qt::AlignCenter, text);
  }
  const int x0 = (out->width - w - pad) & ~1;
  const int y0 = (out->height - h - pad) & ~1;
  for (int row = 0; row < h; ++row) {
    const uchar* src = box.constScanLine(row);
    uint8_t* line = out->data[0] + (y0 + row) * out->linesize[0];
    for (int col = 0; col < w; ++col) {
      // The grey box is full range, so for video it is mapped to limited range: 0 becomes 16 and
      // 255 becomes 235. RGB gets the same grey in its three channels.
      if (fmt == AV_PIX_FMT_YUV420P)
        line[x0 + col] = uint8_t(16 + src[col] * 219 / 255);
      else
        memset(line + (x0 + col) * 3, src[col], 3);
    }
  }
  // Neutral chroma under the box removes the picture's colours, which would otherwise tint the
  // text.
  if (fmt == AV_PIX_FMT_YUV420P)
    for (int p = 1; p < 3; ++p)
      for (int row = 0; row < h / 2; ++row)
        memset(out->data[p] + (y0 / 2 + row) * out->linesize[p] + x0 / 2, 128, w / 2);
}

// Where the frames go: a video through libavformat or a GIF through giflib.
class Sink {
 public:
  // A sink is opened once, before the first write, with the size all frames will have. finish()
  // completes the output and needs a successful open(); a sink may also be destroyed without it
  // when an export stops early.
  virtual ~Sink() = default;
  virtual AVPixelFormat format() const = 0;
  virtual Result open(const QString& path, int width, int height, int fps) = 0;
  virtual Result write(AVFrame* frame) = 0;
  virtual Result finish() = 0;
};

class VideoSink final : public Sink {
 public:
  explicit VideoSink(Format format) : m_format(format) {}
  // After a successful finish() pb is already null, so only an export that stopped early closes
  // the output here.
  ~VideoSink() override {
    if (m_oc) {
      if (m_oc->pb) avio_closep(&m_oc->pb);
      avformat_free_context(m_oc);
    }
  }
  AVPixelFormat format() const override { return AV_PIX_FMT_YUV420P; }

  Result open(const QString& path, int width, int height, int fps) override {
    const QByteArray name = QFile::encodeName(path);
    const bool mp4 = m_format == Format::Mp4;
    // The container is given by name because the path may be a /proc/self/fd entry, which has no
    // extension to guess from.
    int rc = avformat_alloc_output_context2(&m_oc, nullptr, mp4 ? "mp4" : "webm", name.constData());
    if (rc < 0 || !m_oc) return fromAv(rc);
    const AVCodec* codec = avcodec_find_encoder_by_name(mp4 ? "libx264" : "libvpx-vp9");
    if (!codec)
      return {Error::Encoder, mp4 ? QStringLiteral("no H.264 encoder (libx264)")
                                  : QStringLiteral("no VP9 encoder (libvpx)")};
    m_stream = avformat_new_stream(m_oc, nullptr);
    m_ctx.reset(avcodec_alloc_context3(codec));
    if (!m_stream || !m_ctx) return {Error::Encoder, QStringLiteral("out of memory")};
    m_ctx->width = width;
    m_ctx->height = height;
    // One tick is one frame, so a pts is simply the frame's number.
    m_ctx->time_base = AVRational{1, fps};
    m_ctx->framerate = AVRational{fps, 1};
    m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    m_ctx->sample_aspect_ratio = AVRational{1, 1};
    if (mp4) {
      av_opt_set(m_ctx->priv_data, "preset", "veryfast", 0);
      av_opt_set(m_ctx->priv_data, "crf", "23", 0);
    } else {
      // With libvpx a bit rate of 0 together with crf selects constant quality; a non-zero rate
      // would act as a limit.
      m_ctx->bit_rate = 0;
      av_opt_set(m_ctx->priv_data, "crf", "32", 0);
      av_opt_set(m_ctx->priv_data, "deadline", "realtime", 0);
      av_opt_set(m_ctx->priv_data, "cpu-used", "8", 0);
      av_opt_set(m_ctx->priv_data, "row-mt", "1", 0);
    }
    // Such containers keep the codec's headers in the file header, not in the packets. The flag
    // has to be set before the encoder opens, as the stream's parameters are copied from it
    // afterwards.
    if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) m_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(m_ctx.get(), codec, nullptr)) < 0) return fromAv(rc);
    if ((rc = avcodec_parameters_from_context(m_stream->codecpar, m_ctx.get())) < 0)
      return fromAv(rc);
    m_stream->time_base = m_ctx->time_base;
    m_stream->avg_frame_rate = m_ctx->framerate;
    if ((rc = avio_open(&m_oc->pb, name.constData(), AVIO_FLAG_WRITE)) < 0) return fromAv(rc);
    AVDictionary* options = nullptr;
    // faststart moves the MP4 index to the front at the end, which makes the muxer read the file
    // back; the output must therefore be readable through the same path.
    if (mp4) av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(m_oc, &options);
    av_dict_free(&options);
    if (rc < 0) return fromAv(rc);
    m_packet.reset(av_packet_alloc());
    return {};
  }

  Result write(AVFrame* frame) override {
    // The frame is stamped anew at each write, so a picture sent twice still gets rising times.
    frame->pts = m_next++;
    const int rc = avcodec_send_frame(m_ctx.get(), frame);
    if (rc < 0) return fromAv(rc);
    return drain();
  }

  Result finish() override {
    // A null frame tells the encoder that no more will come, and drain() then collects the packets
    // it was still holding. The trailer must follow the last packet.
    int rc = avcodec_send_frame(m_ctx.get(), nullptr);
    if (rc < 0) return fromAv(rc);
    if (Result r = drain(); !r.ok()) return r;
    if ((rc = av_write_trailer(m_oc)) < 0) return fromAv(rc);
    // Writes are buffered, so a full disk may show up only in the I/O context's own error field.
    // The close flushes what is left and is checked as well.
    if (m_oc->pb->error < 0) return fromAv(m_oc->pb->error);
    if ((rc = avio_closep(&m_oc->pb)) < 0) return fromAv(rc);
    return {};
  }

 private:
  // Moves the packets that are ready from the encoder to the file. EAGAIN means it wants more
  // frames first, which is normal as encoders look ahead; EOF comes after the flush in finish().
  Result drain() {
    for (;;) {
      int rc = avcodec_receive_packet(m_ctx.get(), m_packet.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
      if (rc < 0) return fromAv(rc);
      // Must come before the rescaling, as 1 means one frame only in the encoder's time base.
      if (m_packet->duration == 0) m_packet->duration = 1;
      // The muxer may have changed the stream's time base when the header was written. With a
      // stream base of 1/1000, frame 3 at 30 fps goes from pts 3 to 100.
      av_packet_rescale_ts(m_packet.get(), m_ctx->time_base, m_stream->time_base);
      m_packet->stream_index = m_stream->index;
      rc = av_interleaved_write_frame(m_oc, m_packet.get());
      if (rc < 0) return fromAv(rc);
      if (m_oc->pb->error < 0) return fromAv(m_oc->pb->error);
    }
    return {};
  }

  Format m_format;
  AVFormatContext* m_oc = nullptr;
  AVStream* m_stream = nullptr;
  CodecPtr m_ctx;
  PacketPtr m_packet;
  int64_t m_next = 0;
};

class GifSink final : public Sink {
 public:
  explicit GifSink(QList<QImage> samples) : m_samples(std::move(samples)) {}
  AVPixelFormat format() const override { return AV_PIX_FMT_RGB24; }

  Result open(const QString& path, int width, int height, int fps) override {
    m_fps = fps;
    const int code = m_gif.open(path, width, height, m_samples);
    // The samples serve only to open the GIF, so their memory is given back before the frames are
    // written.
    m_samples.clear();
    if (code) return fromAv(AVERROR(code));
    return {};
  }
  // Each delay is the difference of two rounded-down end times, so rounding errors do not add up:
  // at 30 fps the delays run 3, 3, 4 and make 10 hundredths for three frames. A delay of 0 is
  // raised to 1.
  Result write(AVFrame* frame) override {
    // Delays in hundredths of a second, spread so the total stays right.
    const int delay = int((m_count + 1) * 100 / m_fps) - int(m_count * 100 / m_fps);
    ++m_count;
    const int code = m_gif.add(frame->data[0], frame->linesize[0], std::max(delay, 1));
    return code ? fromAv(AVERROR(code)) : Result{};
  }
  Result finish() override {
    const int code = m_gif.close();
    return code ? fromAv(AVERROR(code)) : Result{};
  }

 private:
  QList<QImage> m_samples;
  GifWriter m_gif;
  int m_fps = 10;
  qint64 m_count = 0;
};

// Bytes in memory take precedence over the path. A file that cannot be opened gives an empty
// array, which looksWhole() rejects, so it is treated like a damaged picture.
QByteArray readWhole(const Picture& picture) {
  if (!picture.bytes.isEmpty()) return picture.bytes;
  QFile f(picture.path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A picture a speed-up repeats is the same entry: the same file, or the same
// shared bytes.
bool samePicture(const Picture& a, const Picture& b) {
  return a.path == b.path && a.bytes.constData() == b.bytes.constData();
}

// Up to eight pictures spread over the export, as RGB, for the GIF's palette.
QList<QImage> paletteSamples(const QList<Picture>& frames, JpegDecoder& decoder) {
  QList<QImage> out;
  // With 100 frames the step is 12, so pictures 0, 12 and on to 84 are used, and 96 is tried only
  // if an earlier one failed.
  const qsizetype step = std::max<qsizetype>(1, frames.size() / 8);
  for (qsizetype i = 0; i < frames.size() && out.size() < 8; i += step) {
    const AVFrame* in = decoder.decode(readWhole(frames[i]));
    if (!in) continue;
    const int w = std::min(in->width, 320);
    const int h = std::max(1, in->height * w / in->width);
    QImage image(w, h, QImage::Format_RGB888);
    SwsContext* sws = scaler(nullptr, in, w, h, AV_PIX_FMT_RGB24, SWS_AREA);
    if (!sws) continue;
    uint8_t* dst[4] = {image.bits()};
    // QImage pads its rows, so the stride must come from the image and not from w * 3.
    int strides[4] = {int(image.bytesPerLine())};
    sws_scale(sws, in->data, in->linesize, 0, in->height, dst, strides);
    sws_freeContext(sws);
    out << image;
  }
  return out;
}

}  // namespace

namespace {

// What each picture of an export is drawn with and written to.
struct Drawing {
  JpegDecoder& decoder;
  Sink& sink;
  QString path;
  int fps;
  bool timeStamp;
};

// Decodes the picture into frame, fitted and stamped. The first readable one
// sizes the output: it opens the sink and makes frame and fitter. A picture
// that cannot be read leaves *readable false.
Result drawPicture(const Picture& picture, const Drawing& d, FramePtr& frame,
                   std::unique_ptr<Fitter>& fitter, bool* readable) {
  const AVFrame* in = d.decoder.decode(readWhole(picture));
  if (!in) {
    *readable = false;
    return {};
  }
  if (!frame) {
    // Odd sizes lose a pixel, 1281 becoming 1280, because YUV 4:2:0 needs even ones. Later
    // pictures are fitted into this size, whatever their own.
    const int w = std::max(2, in->width & ~1);
    const int h = std::max(2, in->height & ~1);
    if (Result r = d.sink.open(d.path, w, h, d.fps); !r.ok()) return r;
    frame.reset(av_frame_alloc());
    frame->width = w;
    frame->height = h;
    frame->format = d.sink.format();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
      return {Error::Encoder, QStringLiteral("out of memory")};
    fitter = std::make_unique<Fitter>(w, h, d.sink.format());
  }
  // The encoder may still hold a reference to the buffer from the last write. This call then gives
  // the frame a buffer of its own, so drawing does not alter a picture waiting to be encoded.
  if (av_frame_make_writable(frame.get()) < 0)
    return {Error::Encoder, QStringLiteral("out of memory")};
  fitter->fit(in, frame.get());
  if (d.timeStamp) stamp(frame.get(), d.sink.format(), picture.time);
  return {};
}

// Writes every picture, counting those written and those skipped; frame stays
// empty when none could be read.
Result writeFrames(const QList<Picture>& frames, const Drawing& d, FramePtr& frame,
                   const ProgressFn& progress, const std::atomic<bool>* cancel) {
  Result result;
  std::unique_ptr<Fitter> fitter;
  // The picture in frame, so one repeated by a speed-up is decoded once.
  const Picture* shown = nullptr;
  for (qsizetype i = 0; i < frames.size(); ++i) {
    // Checked once per picture, so a cancel takes effect after the current one is written.
    if (cancel && cancel->load()) return {Error::Cancelled, {}};
    bool readable = true;
    // A repeat skips decoding, scaling and stamping, and the frame is written again as it stands.
    if (!shown || !frame || !samePicture(frames[i], *shown)) {
      if (Result r = drawPicture(frames[i], d, frame, fitter, &readable); !r.ok()) return r;
      if (readable) shown = &frames[i];
    }
    // An unreadable picture adds no frame to the output. It also leaves frame and shown as they
    // were, so a later repeat of the last good picture still matches.
    if (!readable)
      ++result.skipped;
    else if (Result r = d.sink.write(frame.get()); !r.ok())
      return r;
    else
      ++result.frames;
    if (progress) progress(int(i + 1), int(frames.size()));
  }
  return result;
}

}  // namespace

Result exportFrames(const QList<Picture>& frames, const QString& out, const Options& options,
                    const ProgressFn& progress, const std::atomic<bool>* cancel) {
  const std::optional<Format> format = formatFor(out);
  if (!format) return {Error::UnknownExtension, {}};
  if (frames.isEmpty()) return {Error::NoPictures, {}};
  // The lower bound matters: the rate becomes a denominator in the video's time base and a divisor
  // in the GIF's delays.
  const int fps = std::clamp(options.fps, 1, 240);
  // The codecs' chatter would bury the progress line; their errors reach the result.
  av_log_set_level(AV_LOG_ERROR);
  JpegDecoder decoder;
  if (!decoder.ready()) return {Error::Encoder, QStringLiteral("no JPEG decoder")};

  // Declared before the sink, so on an early return the sink closes its output first and the file
  // is dropped after it.
  ExportFile file(out);
  if (const int code = file.open()) return fromAv(AVERROR(code));
  std::unique_ptr<Sink> sink;
  if (*format == Format::Gif)
    sink = std::make_unique<GifSink>(paletteSamples(frames, decoder));
  else
    sink = std::make_unique<VideoSink>(*format);

  FramePtr frame;
  Result result = writeFrames(frames, {decoder, *sink, file.writePath(), fps, options.timeStamp},
                              frame, progress, cancel);
  if (!result.ok()) return result;
  // No readable picture means the sink was never opened, and its finish() would work on an encoder
  // that does not exist.
  if (!frame) return {Error::NothingReadable, {}, result.skipped};
  if (Result r = sink->finish(); !r.ok()) return r;
  // The sink must be gone before the file is synced and renamed, so that nothing still has the
  // output open for writing.
  sink.reset();
  if (const int code = file.finish()) return fromAv(AVERROR(code));
  return result;
}

Result exportFolder(const QString& folder, const QString& out, const Options& options,
                    const ProgressFn& progress, const std::atomic<bool>* cancel) {
  // Checked here as well as in exportFrames(), so that a wrong extension is reported before the
  // folder is searched.
  if (!formatFor(out)) return {Error::UnknownExtension, {}};
  const Pictures pictures = collect(folder, options.from, options.to);
  if (pictures.list.isEmpty()) return {Error::NoPictures, {}, pictures.skipped};
  Result result = exportFrames(frames(pictures.list, options), out, options, progress, cancel);
  // Adds the pictures collect() passed over to those that failed to decode, giving one count for
  // the message.
  result.skipped += pictures.skipped;
  return result;
}

}  // namespace timelapse
