#include "wall/TileFeed.h"

#include <QTimer>

#include "net/CamFetch.h"
#include "net/CamUrl.h"
#include "net/RetryBackoff.h"
#include "viewer/FrameDecoder.h"

namespace {
constexpr int kTileQuality = 40;
}  // namespace

TileFeed::TileFeed(const QString& name, const QString& urlField, HostLimiter& limiter,
                   QThreadPool* decoders, QObject* parent)
    : QObject(parent),
      m_name(name),
      m_url(camurl::normalizeUrl(urlField)),
      m_host(CamUrl::parse(m_url).host),
      m_limiter(limiter),
      m_fetch(new CamFetch(this)),
      m_decoder(new FrameDecoder(decoders, this)),
      m_next(new QTimer(this)) {
  // Tiles are small: the fast DCT does not show there, and costs less.
  m_decoder->setQuality(kTileQuality);
  m_next->setSingleShot(true);
  connect(m_next, &QTimer::timeout, this, &TileFeed::requestFetch);
  connect(m_fetch, &CamFetch::picture, this,
          [this](const QByteArray& encoded, const QString&, const QString&,
                 const QString& lastModified) { onPicture(encoded, lastModified); });
  connect(m_fetch, &CamFetch::notModified, this, [this] {
    m_phase = tilestatus::Phase::Live;
    m_failures = 0;
  });
  connect(m_fetch, &CamFetch::failed, this, &TileFeed::onFailed);
  connect(m_fetch, &CamFetch::finished, this, &TileFeed::onFinished);
  connect(m_decoder, &FrameDecoder::decoded, this,
          [this](const QImage& image, const QByteArray& encoded, quint64) {
            onDecoded(image, encoded);
          });
}

TileFeed::~TileFeed() { stop(); }

void TileFeed::setPeriod(int seconds) { m_period = std::max(1, seconds); }

void TileFeed::start() {
  m_running = true;
  m_next->stop();
  requestFetch();
}

void TileFeed::stop() {
  m_running = false;
  m_next->stop();
  m_fetch->abort();
  releaseTicket();
}

void TileFeed::releaseTicket() {
  if (!m_ticket) return;
  const HostLimiter::Ticket ticket = m_ticket;
  m_ticket = 0;
  m_limiter.release(ticket);
}

void TileFeed::requestFetch() {
  if (!m_running) return;
  m_next->stop();
  if (m_fetch->isRunning() || m_ticket) return;  // one fetch at a time
  // A live tile stays "Live" through its routine refreshes: a "Connecting"
  // flashing by every period would say nothing and cost a redraw.
  if (m_phase != tilestatus::Phase::Live) {
    m_phase = tilestatus::Phase::Connecting;
    Q_EMIT changed();
  }
  m_phaseAtStart = m_phase;
  // The ticket is stored before the fetch can end, even at once.
  m_limiter.request(m_host, [this](HostLimiter::Ticket ticket) { beginFetch(ticket); });
}

void TileFeed::beginFetch(HostLimiter::Ticket ticket) {
  m_ticket = ticket;
  CamFetch::Request request;
  request.urlField = m_url;
  request.newOnly = m_newOnly;
  request.lastModified = m_newOnly ? m_lastModified : QString();
  m_fetch->start(request);
}

void TileFeed::onPicture(const QByteArray& encoded, const QString& lastModified) {
  m_lastModified = lastModified;
  m_failures = 0;
  if (m_newOnly && encoded == m_lastBody && !m_picture.isNull()) {
    m_phase = tilestatus::Phase::Live;
    return;
  }
  m_decoder->submit(encoded, m_fit);
}

void TileFeed::onDecoded(const QImage& image, const QByteArray& encoded) {
  if (!m_running) return;
  if (image.isNull()) {
    onFailed({FetchError::Kind::NotAPicture, {}});
    Q_EMIT changed();
    return;
  }
  m_picture = image;
  m_lastBody = encoded;
  m_sincePicture.start();
  m_phase = tilestatus::Phase::Live;
  ++m_refreshes;
  Q_EMIT changed();
  Q_EMIT refreshed();
}

void TileFeed::onFailed(const FetchError& error) {
  ++m_failures;
  m_phase = tilestatus::Phase::Failed;
  m_error = error;
  // A failure after the countdown was set moves the next try back.
  if (m_next->isActive()) scheduleNext();
}

void TileFeed::onFinished() {
  ++m_fetches;
  releaseTicket();
  if (m_phase == tilestatus::Phase::Connecting) m_phase = tilestatus::Phase::Live;
  scheduleNext();
  // A routine refresh that went well changes nothing shown until its picture
  // is decoded, which redraws the tile anyway.
  if (m_phase != tilestatus::Phase::Live || m_phaseAtStart != tilestatus::Phase::Live)
    Q_EMIT changed();
}

void TileFeed::scheduleNext() {
  if (!m_running) return;
  m_waitMs = retrybackoff::delaySeconds(m_period, m_failures) * 1000;
  m_untilNext.start();
  m_next->start(m_waitMs);
}

qint64 TileFeed::pictureAge() const {
  return m_picture.isNull() || !m_sincePicture.isValid() ? -1 : m_sincePicture.elapsed() / 1000;
}

int TileFeed::secondsToNext() const {
  if (!m_next->isActive()) return 0;
  return int((m_waitMs - m_untilNext.elapsed() + 999) / 1000);
}

QString TileFeed::stateText() const {
  return tilestatus::state(m_phase, m_error ? fetchErrorText(*m_error) : QString(),
                           secondsToNext());
}
