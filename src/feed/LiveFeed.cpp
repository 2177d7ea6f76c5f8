/*
 * Carries stream parts through a FrameDecoder and back out as timed frames. part() files each
 * submitted part's arrival time under a new tag; decoded() takes that entry out again to work out
 * the latency, and drops a result whose entry is gone. A silence timer, restarted by each part,
 * ends a stalled stream.
 */
#include "feed/LiveFeed.h"

namespace {

constexpr qint64 kFpsWindowNs = 2'000'000'000;

}  // namespace

LiveFeed::LiveFeed(QObject* parent) : QObject(parent), m_decoder(this) {
  m_silence.setSingleShot(true);
  m_silence.setInterval(10000);
  connect(&m_silence, &QTimer::timeout, this, [this] {
    stop();
    Q_EMIT silent();
  });
  connect(&m_decoder, &FrameDecoder::decoded, this, &LiveFeed::decoded);
  connect(&m_decoder, &FrameDecoder::dropped, this, [this](quint64 tag) { m_arrived.remove(tag); });
  m_clock.start();
}

void LiveFeed::start(int periodMs) {
  m_periodMs = qMax(1, periodMs);
  m_active = true;
  m_arrived.clear();
  m_shownAt.clear();
  m_lastSample = -1;
  m_received = 0;
  m_shown = 0;
  m_silence.start();
}

void LiveFeed::stop() {
  m_active = false;
  m_silence.stop();
  m_arrived.clear();
}

void LiveFeed::part(const QByteArray& encoded, const QSize& fit) {
  if (!m_active) return;
  ++m_received;
  // Restarted before the sampling check, so skipped parts also count as signs of life.
  m_silence.start();
  if (m_sampleOnly && m_lastSample >= 0 &&
      m_clock.nsecsElapsed() - m_lastSample < qint64(m_periodMs) * 1'000'000)
    return;
  // Tags run on across start(), so a late result of an earlier stream cannot match a new entry.
  const quint64 tag = ++m_tag;
  m_arrived.insert(tag, m_clock.nsecsElapsed());
  m_decoder.submit(encoded, fit, tag);
}

void LiveFeed::decoded(const QImage& image, const QByteArray& encoded, quint64 tag) {
  const auto it = m_arrived.find(tag);
  // Parts of a stream that has ended, or was replaced, are not shown.
  if (!m_active || it == m_arrived.end()) return;
  const qint64 now = m_clock.nsecsElapsed();
  const double latencyMs = double(now - it.value()) / 1e6;
  m_arrived.erase(it);
  if (image.isNull()) {
    // Stopped before the signal, so a slot may call start() again.
    stop();
    Q_EMIT notAPicture();
    return;
  }
  ++m_shown;
  m_shownAt.append(now);
  while (!m_shownAt.isEmpty() && now - m_shownAt.first() > kFpsWindowNs) m_shownAt.removeFirst();
  // With a 1000 ms period and a sample at 5.0 s, a frame at 5.9 s is none and one at 6.0 s is.
  const bool sample = m_lastSample < 0 || now - m_lastSample >= qint64(m_periodMs) * 1'000'000;
  if (sample) m_lastSample = now;
  Q_EMIT frame(image, encoded, sample, latencyMs);
}

double LiveFeed::fps() const {
  if (m_shownAt.size() < 2) return 0;
  const double span = double(m_shownAt.last() - m_shownAt.first()) / 1e9;
  // Counts intervals, not frames: 11 frames across 2 s give 5.
  return span > 0 ? double(m_shownAt.size() - 1) / span : 0;
}
