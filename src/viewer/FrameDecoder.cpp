/*
 * Decodes pictures on one worker thread and keeps at most one more waiting, so a slow decode skips
 * to the newest picture and no backlog builds up. submit() starts a job or replaces the waiting
 * one, run() decodes on the pool, and jobDone() returns to the decoder's own thread, starts the
 * waiting job and reports the result. m_running and m_waiting are touched on that thread only, so
 * submit() must be called there.
 */
#include "viewer/FrameDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>

#include "viewer/JpegReader.h"

namespace {

// Naming the format spares probing every image plugin.
const char* formatOf(const QByteArray& encoded) {
  if (encoded.startsWith("\xff\xd8")) return "jpeg";
  if (encoded.startsWith("GIF8")) return "gif";
  if (encoded.startsWith("BM")) return "bmp";
  if (encoded.startsWith("\x89PNG")) return "png";
  return nullptr;
}

QImage read(const QByteArray& encoded, const QSize& fit, const char* format, int quality) {
  QBuffer buffer;
  buffer.setData(encoded);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoTransform(false);
  if (quality >= 0) reader.setQuality(quality);
  if (fit.isValid() && !fit.isEmpty()) {
    const QSize full = reader.size();
    // Only shrinks: 4000 x 3000 into 800 x 800 gives 800 x 600. A 5000 x 1 strip into 100 x 100
    // would come out 0 high, hence the minimum of 1.
    if (full.isValid() && (full.width() > fit.width() || full.height() > fit.height()))
      reader.setScaledSize(full.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  return reader.read();
}

}  // namespace

FrameDecoder::FrameDecoder(QObject* parent) : QObject(parent) { m_pool.setMaxThreadCount(1); }

FrameDecoder::~FrameDecoder() {
  m_waiting.reset();
  m_pool.waitForDone();
}

QImage FrameDecoder::decode(const QByteArray& encoded, const QSize& fit, int quality) {
  const char* format = formatOf(encoded);
  if (format && qstrcmp(format, "jpeg") == 0) {
    // No value means the JPEG reader gave up, and Qt's reader gets its turn below.
    if (std::optional<QImage> image = jpegreader::read(encoded, fit, quality)) return *image;
  }
  QImage image = read(encoded, fit, format, quality);
  // The first bytes may mislead, so Qt then probes the format itself. Without a named format it
  // has already done so.
  if (image.isNull() && format) image = read(encoded, fit, nullptr, quality);
  return image;
}

void FrameDecoder::submit(const QByteArray& encoded, const QSize& fit, quint64 tag) {
  Job job{encoded, fit, tag, m_quality};
  if (!m_running) return run(std::move(job));
  // The replaced job is reported by its tag, since no decoded() will follow for it.
  if (m_waiting) Q_EMIT dropped(m_waiting->tag);
  m_waiting = std::move(job);
}

void FrameDecoder::run(Job job) {
  m_running = true;
  // The destructor waits for the worker, so `this` outlives the job; a result
  // still queued when the decoder goes is dropped with its events.
  m_pool.start([this, job = std::move(job)]() {
    const QImage image = decode(job.encoded, job.fit, job.quality);
    QMetaObject::invokeMethod(
        this, [this, image, job]() { jobDone(image, job); }, Qt::QueuedConnection);
  });
}

void FrameDecoder::jobDone(const QImage& image, const Job& job) {
  m_running = false;
  if (m_waiting) {
    Job next = std::move(*m_waiting);
    m_waiting.reset();
    // Started before decoded() is emitted, so the worker is busy again while receivers handle this
    // picture, and a submit() from one of them finds m_running correct.
    run(std::move(next));
  }
  Q_EMIT decoded(image, job.encoded, job.tag);
}
