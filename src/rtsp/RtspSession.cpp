#include "rtsp/RtspSession.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThread>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "rtsp/FrameJpeg.h"
#include "rtsp/FramePool.h"
#include "rtsp/SessionMemory.h"
#include "rtsp/YuvRange.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

namespace rtsp {

namespace {

// The SDP the demuxer logs while it opens, caught for the thread that opens:
// it is the only place an unknown encoding's name is kept.
thread_local QByteArray* t_sdp = nullptr;

void logHook(void* context, int level, const char* format, va_list args) {
  if (t_sdp && level <= AV_LOG_DEBUG && std::strncmp(format, "SDP:", 4) == 0) {
    char text[16384];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    t_sdp->append(text);
  }
  av_log_default_callback(context, level, format, args);
}

void installLogHook() {
  static const bool once = [] {
    // The program has no console; the demuxer's and decoders' chatter goes nowhere.
    av_log_set_level(AV_LOG_FATAL);
    av_log_set_callback(logHook);
    return true;
  }();
  Q_UNUSED(once);
}

struct PixelFormat {
  QImage::Format qt;
  AVPixelFormat av;
};
// QImage's 32-bit formats are words in native order: on little-endian machines
// 0xffRRGGBB is the bytes B, G, R, A.
constexpr PixelFormat kFormats[] = {
    {QImage::Format_RGB32, Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB},
    {QImage::Format_ARGB32, Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB},
    {QImage::Format_RGBX8888, AV_PIX_FMT_RGBA},
    {QImage::Format_RGBA8888, AV_PIX_FMT_RGBA},
    {QImage::Format_RGB888, AV_PIX_FMT_RGB24},
    {QImage::Format_BGR888, AV_PIX_FMT_BGR24},
    {QImage::Format_Grayscale8, AV_PIX_FMT_GRAY8},
};

PixelFormat pixelFormatFor(QImage::Format format) {
  for (const PixelFormat& f : kFormats)
    if (f.qt == format) return f;
  return kFormats[0];
}

QSize scaledSize(const QSize& frame, const QSize& fit) {
  if (!fit.isValid() || fit.isEmpty()) return frame;
  if (fit.width() >= frame.width() && fit.height() >= frame.height()) return frame;
  return frame.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

}  // namespace

// Newest-only needs two: the picture shown, and the newest one, being
// converted or waiting to be taken.
constexpr int kPooledPictures = 2;

Session::Session(Source source, Sink* sink)
    : m_source(std::move(source)), m_sink(sink), m_pictures(FramePool::create(kPooledPictures)) {
  m_keyFramesOnly = m_source.keyFramesOnly;
  setFit(m_source.fit);
}

Session::~Session() { closeAll(); }

void Session::setFit(const QSize& fit) {
  m_fit = fit.isValid() && !fit.isEmpty()
              ? (quint64(quint32(fit.width())) << 32) | quint32(fit.height())
              : 0;
}

int Session::threadsFor(const QSize& size) {
  // One thread decodes 1080p at 30 fps in a fraction of each frame's time;
  // every thread more holds frames of its own.
  constexpr qint64 kPixelsPerThread = 1920LL * 1088;
  const qint64 pixels = qint64(qMax(size.width(), 1)) * qMax(size.height(), 1);
  const int wanted = int((pixels + kPixelsPerThread / 2) / kPixelsPerThread);
  return std::clamp(wanted, 1, std::min(4, std::max(1, QThread::idealThreadCount())));
}

QString Session::codecNameInSdp(const QByteArray& sdp) {
  QByteArray payload;
  for (QByteArray line : sdp.split('\n')) {
    line = line.trimmed();
    if (payload.isEmpty() && line.startsWith("m=")) {
      const QList<QByteArray> f = line.simplified().split(' ');
      if (f.size() < 4) return {};
      payload = f[3];
    } else if (!payload.isEmpty() && line.startsWith("a=rtpmap:" + payload + ' ')) {
      const QByteArray name = line.mid(9 + payload.size() + 1).split('/').value(0).trimmed();
      return QString::fromLatin1(name.left(64));
    }
  }
  return payload.isEmpty() ? QString()
                           : QStringLiteral("payload type %1").arg(QLatin1String(payload));
}

int Session::interrupted(void* opaque) {
  auto* s = static_cast<Session*>(opaque);
  if (s->m_abort) return 1;
  if (av_gettime_relative() > s->m_deadlineUs) {
    s->m_timedOut = true;
    return 1;
  }
  return 0;
}

void Session::armDeadline() {
  m_deadlineUs = av_gettime_relative() + std::int64_t(m_source.timeoutMs) * 1000;
}

void Session::setState(State state) {
  if (state == m_state) return;
  m_state = state;
  if (m_sink) m_sink->stateChanged(state);
}

Ending Session::failWith(int averror) {
  if (m_abort) return {};
  if (m_timedOut || averror == AVERROR(ETIMEDOUT)) return {Failure::TimedOut, {}};
  switch (averror) {
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
      return {Failure::LoginRefused, {}};
    case AVERROR_HTTP_NOT_FOUND:
    case AVERROR_STREAM_NOT_FOUND:
      return {Failure::NotFound, {}};
    case AVERROR(ECONNREFUSED):
      return {Failure::ConnectionRefused, {}};
    case AVERROR(EHOSTUNREACH):
    case AVERROR(ENETUNREACH):
    case AVERROR(EADDRNOTAVAIL):
      return {Failure::BadAddress, {}};
    case AVERROR_INVALIDDATA:
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_PATCHWELCOME:
      return {Failure::NotAPicture, codecNameInSdp(m_sdp)};
    default:
      return {Failure::StreamEnded, {}};
  }
}

Ending Session::run() {
  installLogHook();
  m_memory = nullptr;
  setState(State::Connecting);
  Ending ending = open(demuxerUrl(m_source.url, m_source.password));
  m_source.password.clear();
  if (ending.failure == Failure::None && !m_abort) ending = openDecoder();
  if (ending.failure == Failure::None && !m_abort) ending = play();
  closeAll();
  setState(State::Ended);
  return m_abort ? Ending{} : ending;
}

Ending Session::runFromMemory(const QByteArray& sdp, const QList<QByteArray>& packets) {
  installLogHook();
  auto memory = std::make_unique<Memory>();
  memory->sdp = sdp;
  memory->packets = packets;
  memory->sdpIo = Memory::io(memory.get(), &Memory::readSdp, false);
  memory->packetIo = Memory::io(memory.get(), &Memory::readPacket, true);
  m_memory = memory.get();
  m_sdp = sdp;
  setState(State::Connecting);
  Ending ending = open({});
  if (ending.failure == Failure::None && !m_abort) ending = openDecoder();
  if (ending.failure == Failure::None && !m_abort) ending = play();
  closeAll();
  m_memory = nullptr;
  setState(State::Ended);
  return m_abort ? Ending{} : ending;
}

Ending Session::open(const QByteArray& url) {
  m_format = avformat_alloc_context();
  if (!m_format) return {Failure::StreamEnded, {}};
  m_format->interrupt_callback = {&Session::interrupted, this};
  AVDictionary* options = nullptr;
  const AVInputFormat* input = nullptr;
  if (m_memory) {
    input = av_find_input_format("sdp");
    m_format->pb = m_memory->sdpIo;
    av_dict_set(&options, "sdp_flags", "custom_io", 0);
    av_dict_set(&options, "protocol_whitelist", "", 0);
  } else {
    av_dict_set(&options, "rtsp_transport", m_source.udp ? "udp" : "tcp", 0);
    // Nothing but the stream's own protocols, whatever a redirect or the SDP names.
    av_dict_set(&options, "protocol_whitelist", "rtsp,rtsps,rtp,udp,tcp,tls", 0);
  }
  // Late packets wait half a second for their turn at most; no fps probing.
  av_dict_set(&options, "max_delay", "500000", 0);
  av_dict_set(&options, "fpsprobesize", "0", 0);
  av_dict_set(&options, "probesize", "2000000", 0);
  av_dict_set(&options, "analyzeduration", "2000000", 0);
  armDeadline();
  t_sdp = m_memory ? nullptr : &m_sdp;
  int ret = avformat_open_input(&m_format, m_memory ? "memory" : url.constData(), input, &options);
  t_sdp = nullptr;
  av_dict_free(&options);
  if (ret < 0) return failWith(ret);  // the context is gone already
  if (m_memory) m_format->pb = m_memory->packetIo;

  // Pick the video before probing, so a stream without one ends at once.
  if (Ending none = pickVideo(); none.failure != Failure::None) return none;

  // The probe decodes with the same ceiling, so a huge frame is refused there
  // too, and on one thread: it decodes a frame or two, and a wall opens many.
  const QByteArray maxPixels = QByteArray::number(kMaxFramePixels);
  QList<AVDictionary*> probeOptions(int(m_format->nb_streams), nullptr);
  for (AVDictionary*& o : probeOptions) {
    av_dict_set(&o, "max_pixels", maxPixels.constData(), 0);
    av_dict_set(&o, "threads", "1", 0);
  }
  armDeadline();
  ret = avformat_find_stream_info(m_format, probeOptions.data());
  for (AVDictionary*& o : probeOptions) av_dict_free(&o);
  if (m_abort || m_timedOut) return failWith(ret);
  return {};
}

// Keeps the first video stream a decoder exists for and drops the rest.
Ending Session::pickVideo() {
  m_stream = -1;
  bool video = false;
  for (unsigned i = 0; i < m_format->nb_streams; ++i) {
    const AVCodecParameters* p = m_format->streams[i]->codecpar;
    if (p->codec_type != AVMEDIA_TYPE_VIDEO) {
      m_format->streams[i]->discard = AVDISCARD_ALL;
      continue;
    }
    video = true;
    if (m_stream < 0 && avcodec_find_decoder(p->codec_id))
      m_stream = int(i);
    else
      m_format->streams[i]->discard = AVDISCARD_ALL;
  }
  if (m_stream < 0) {
    QString name = codecNameInSdp(m_sdp);
    for (unsigned i = 0; video && i < m_format->nb_streams; ++i) {
      const AVCodecParameters* p = m_format->streams[i]->codecpar;
      if (p->codec_type == AVMEDIA_TYPE_VIDEO && p->codec_id != AV_CODEC_ID_NONE)
        name = QString::fromLatin1(avcodec_get_name(p->codec_id));
    }
    return {Failure::NotAPicture, name};
  }
  return {};
}

Ending Session::openDecoder() {
  const AVCodecParameters* p = m_format->streams[m_stream]->codecpar;
  const QSize size(p->width, p->height);
  if (qint64(p->width) * p->height > kMaxFramePixels)
    return {Failure::PictureTooLarge, QStringLiteral("%1 x %2").arg(p->width).arg(p->height)};
  const AVCodec* decoder = avcodec_find_decoder(p->codec_id);
  m_codec = avcodec_alloc_context3(decoder);
  if (!m_codec || avcodec_parameters_to_context(m_codec, p) < 0)
    return {Failure::NotAPicture, QString::fromLatin1(avcodec_get_name(p->codec_id))};
  m_codec->thread_count = threadsFor(size);
  m_codec->thread_type = FF_THREAD_SLICE | FF_THREAD_FRAME;
  m_codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
  m_codec->max_pixels = kMaxFramePixels;
  const quint64 fit = m_fit;
  if (m_source.lowres && fit && p->width > 0 && decoder->max_lowres > 0) {
    // The smallest size the decoder can give that still covers the fit.
    const int fw = int(fit >> 32), fh = int(fit & 0xffffffffu);
    int lowres = 0;
    while (lowres < decoder->max_lowres && (p->width >> (lowres + 1)) >= fw &&
           (p->height >> (lowres + 1)) >= fh)
      ++lowres;
    m_codec->lowres = lowres;
  }
  if (avcodec_open2(m_codec, decoder, nullptr) < 0)
    return {Failure::NotAPicture, QString::fromLatin1(avcodec_get_name(p->codec_id))};
  return {};
}

Ending Session::play() {
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  Ending ending;
  const std::int64_t timeoutUs = std::int64_t(m_source.timeoutMs) * 1000;
  std::int64_t lastPicture = av_gettime_relative();
  while (!m_abort && packet && frame) {
    armDeadline();
    const int ret = av_read_frame(m_format, packet);
    if (ret < 0) {
      ending = ret == AVERROR_EOF ? Ending{Failure::StreamEnded, {}} : failWith(ret);
      if (m_timedOut) ending = {Failure::TimedOut, {}};
      break;
    }
    if (packet->stream_index != m_stream) {
      av_packet_unref(packet);
      continue;
    }
    ending = decode(packet, frame, &lastPicture);
    if (ending.failure != Failure::None) break;
    // Packets that never make a picture are no stream to show.
    if (av_gettime_relative() - lastPicture > timeoutUs) {
      ending = {m_decoded > 0 ? Failure::TimedOut : Failure::NotAPicture,
                m_decoded > 0 ? QString() : codecNameInSdp(m_sdp)};
      break;
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  return ending;
}

// Decodes one packet of the stream and hands on the pictures it makes.
Ending Session::decode(AVPacket* packet, AVFrame* frame, std::int64_t* lastPicture) {
  m_codec->skip_frame = m_keyFramesOnly ? AVDISCARD_NONKEY : AVDISCARD_DEFAULT;
  // A damaged packet is skipped: the next key frame mends the picture.
  avcodec_send_packet(m_codec, packet);
  av_packet_unref(packet);
  // The decoder knows the size before it refuses to hold the picture.
  if (qint64(m_codec->width) * m_codec->height > kMaxFramePixels)
    return {Failure::PictureTooLarge,
            QStringLiteral("%1 x %2").arg(m_codec->width).arg(m_codec->height)};
  Ending ending;
  while (avcodec_receive_frame(m_codec, frame) == 0) {
    ending = deliver(frame);
    av_frame_unref(frame);
    *lastPicture = av_gettime_relative();
    if (ending.failure != Failure::None) break;
  }
  return ending;
}

Ending Session::deliver(AVFrame* frame) {
  const QSize source(frame->width, frame->height);
  if (qint64(frame->width) * frame->height > kMaxFramePixels)
    return {Failure::PictureTooLarge,
            QStringLiteral("%1 x %2").arg(frame->width).arg(frame->height)};
  if (frame->width <= 0 || frame->height <= 0) return {};
  const quint64 fit = m_fit;
  const QImage image = convert(
      frame, scaledSize(source, fit ? QSize(int(fit >> 32), int(fit & 0xffffffffu)) : QSize()),
      &m_scaler);
  if (image.isNull())
    return {Failure::NotAPicture,
            QString::fromLatin1(av_get_pix_fmt_name(AVPixelFormat(frame->format)))};
  ++m_decoded;
  if (m_state != State::Playing) setState(State::Playing);
  QByteArray sample = sampleIfDue(frame, image);
  if (m_sink) m_sink->frame(image, std::move(sample), source);
  return {};
}

QImage Session::convert(AVFrame* frame, const QSize& target, SwsContext** scaler) {
  const PixelFormat format = pixelFormatFor(m_source.format);
  bool fullRange = false;
  const auto from = plainYuv(AVPixelFormat(frame->format), &fullRange);
  const bool same = target == QSize(frame->width, frame->height);
  *scaler = sws_getCachedContext(*scaler, frame->width, frame->height, from, target.width(),
                                 target.height(), format.av, same ? SWS_POINT : SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
  if (!*scaler) return {};
  if (fullRange) {
    int* inverse = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    sws_getColorspaceDetails(*scaler, &inverse, &srcRange, &table, &dstRange, &brightness,
                             &contrast, &saturation);
    sws_setColorspaceDetails(*scaler, inverse, 1, table, dstRange, brightness, contrast,
                             saturation);
  }
  const int bytesPerPixel = av_get_padded_bits_per_pixel(av_pix_fmt_desc_get(format.av)) / 8;
  QImage image = picture(target, format.qt, bytesPerPixel);
  if (image.isNull()) return {};
  uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
  int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
  sws_scale(*scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
  return image;
}

QImage Session::picture(const QSize& size, QImage::Format format, int bytesPerPixel) {
  QImage image = m_pictures->lend(size, format, bytesPerPixel);
  if (!image.isNull()) return image;
  // Both are out: the one waiting is older than the frame at hand, which takes its buffer.
  image = m_sink ? m_sink->unshown() : QImage();
  if (m_pictures->lends(image, size, format, bytesPerPixel)) return image;
  image = QImage();  // another size's buffer goes back; one of this size may be free now
  image = m_pictures->lend(size, format, bytesPerPixel);
  // Someone keeps an older picture: this frame gets a buffer of its own.
  return image.isNull() ? m_pictures->make(size, format, bytesPerPixel) : image;
}

QByteArray Session::sampleIfDue(AVFrame* frame, const QImage& shown) {
  if (m_source.samplePeriodMs <= 0 || !m_sink) return {};
  const std::int64_t now = av_gettime_relative();
  if (m_lastSampleUs >= 0 && now - m_lastSampleUs < std::int64_t(m_source.samplePeriodMs) * 1000)
    return {};
  m_lastSampleUs = now;
  // The history keeps the whole picture, whatever size the view asks for.
  const QSize full(frame->width, frame->height);
  QByteArray jpeg = frameJpeg(frame, 90);
  if (jpeg.isEmpty()) {
    QImage picture = shown.size() == full ? shown : convert(frame, full, &m_sampleScaler);
    if (picture.isNull()) return {};
    if (picture.format() != QImage::Format_RGB32)
      picture = picture.convertToFormat(QImage::Format_RGB32);
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(picture)) return {};
  }
  return jpeg;
}

void Session::closeAll() {
  sws_freeContext(m_scaler);
  m_scaler = nullptr;
  sws_freeContext(m_sampleScaler);
  m_sampleScaler = nullptr;
  avcodec_free_context(&m_codec);
  if (m_format && m_memory) m_format->pb = nullptr;  // ours, freed with the memory
  avformat_close_input(&m_format);
}

}  // namespace rtsp
