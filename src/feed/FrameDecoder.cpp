/*
 * Decodes pictures on a pool thread, one job at a time per decoder. submit() starts a job through
 * run() or parks it in the single m_waiting slot; when the watcher reports the end, jobDone()
 * starts the parked job and emits the finished one. The job state has no lock, so submit() belongs
 * on the decoder's own thread.
 */
#include "feed/FrameDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include "feed/JpegReader.h"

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
    // Pictures are never enlarged, and an unknown size decodes unscaled. 4000x10 into 100x100
    // would round to 100x0, hence the floor of one pixel.
    if (full.isValid() && (full.width() > fit.width() || full.height() > fit.height()))
      reader.setScaledSize(full.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  return reader.read();
}

}  // namespace

FrameDecoder::FrameDecoder(QObject* parent) : FrameDecoder(nullptr, parent) {}

FrameDecoder::FrameDecoder(QThreadPool* pool, QObject* parent)
    : QObject(parent), m_pool(pool ? pool : &m_ownPool) {
  m_ownPool.setMaxThreadCount(1);
  connect(&m_watcher, &QFutureWatcherBase::finished, this, &FrameDecoder::jobDone);
}

FrameDecoder::~FrameDecoder() {
  m_waiting.reset();
  // Only this decoder's job: a shared pool's other work is not ours to wait for.
  m_watcher.disconnect(this);
  m_watcher.waitForFinished();
}

QImage FrameDecoder::decode(const QByteArray& encoded, const QSize& fit, int quality) {
  const char* format = formatOf(encoded);
  if (format && qstrcmp(format, "jpeg") == 0) {
    // A null image still counts as an answer here; only an empty optional falls through to
    // QImageReader.
    if (std::optional<QImage> image = jpegreader::read(encoded, fit, quality)) return *image;
  }
  QImage image = read(encoded, fit, format, quality);
  // The leading bytes can mislead, so a failed read is tried once more with Qt choosing the
  // format.
  if (image.isNull() && format) image = read(encoded, fit, nullptr, quality);
  return image;
}

void FrameDecoder::submit(const QByteArray& encoded, const QSize& fit, quint64 tag) {
  Job job{encoded, fit, tag, m_quality};
  if (!m_running) return run(std::move(job));
  if (m_waiting) Q_EMIT dropped(m_waiting->tag);
  m_waiting = std::move(job);
}

void FrameDecoder::run(Job job) {
  m_running = true;
  m_current = std::move(job);
  // The worker gets its own copy of the job, so it never touches members.
  m_watcher.setFuture(QtConcurrent::run(
      m_pool, [job = m_current]() { return decode(job.encoded, job.fit, job.quality); }));
}

void FrameDecoder::jobDone() {
  const QImage image = m_watcher.result();
  const Job job = std::move(m_current);
  m_current = Job();
  m_running = false;
  if (m_waiting) {
    Job next = std::move(*m_waiting);
    m_waiting.reset();
    run(std::move(next));
  }
  // Emitted last, so a slot that calls submit() meets settled state.
  Q_EMIT decoded(image, job.encoded, job.tag);
}
