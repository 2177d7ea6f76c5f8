#include "wall/TileFeed.h"

#include "net/CamUrl.h"

namespace {
constexpr int kTileQuality = 40;
}  // namespace

TileFeed::TileFeed(const QString& name, const QString& urlField, HostLimiter& limiter,
                   QThreadPool* decoders, QObject* parent)
    : QObject(parent),
      m_name(name),
      m_url(camurl::normalizeUrl(urlField)),
      m_limiter(limiter),
      m_feed(decoders) {
  setSubStream({});
  m_feed.countdown().setPeriod(30);
  // Tiles are small: the fast DCT does not show there, and costs less.
  m_feed.setQuality(kTileQuality);
  m_feed.setLowres(true);
  m_feed.setLastModifiedLookup([this](const QString&) { return m_lastModified; });
  // The ticket is stored before the fetch can end, even at once.
  m_feed.setFetchGate([this](const CamFeed::Go& go) {
    m_limiter.request(m_host, [this, go](HostLimiter::Ticket ticket) {
      m_ticket = ticket;
      if (!go()) releaseTicket();
    });
  });
  connect(&m_feed, &CamFeed::fetchStarting, this, [this] {
    // A live tile stays "Live" through its routine refreshes: a "Connecting"
    // flashing by every period would say nothing and cost a redraw.
    m_phaseAtStart = m_phase;
    if (m_phase != tilestatus::Phase::Live) {
      m_phase = tilestatus::Phase::Connecting;
      Q_EMIT changed();
    }
  });
  // A stream that plays has opened: its turn goes to the next tile of its host.
  connect(&m_feed, &CamFeed::stateChanged, this, [this](CamFeed::State state) {
    if (state == CamFeed::State::Live) releaseTicket();
  });
  connect(&m_feed, &CamFeed::picture, this, &TileFeed::onPicture);
  connect(&m_feed, &CamFeed::unchanged, this, [this] { m_phase = tilestatus::Phase::Live; });
  connect(&m_feed, &CamFeed::failed, this, &TileFeed::onFailed);
  connect(&m_feed, &CamFeed::fetchEnded, this, &TileFeed::onEnded);
}

TileFeed::~TileFeed() { stop(); }

void TileFeed::setSubStream(const QString& urlField) {
  const QString played = urlField.isEmpty() ? m_url : camurl::normalizeUrl(urlField);
  m_host = CamUrl::parse(played).host;
  m_feed.setUrlField(played);
}

void TileFeed::setPeriod(int seconds) { m_feed.countdown().setPeriod(std::max(1, seconds)); }

void TileFeed::start() {
  // One fetch at a time: a refresh asked for while one runs waits for it.
  if (m_feed.fetching()) return;
  if (!m_feed.watching()) m_feed.start();
  m_feed.refreshNow();
}

void TileFeed::stop() {
  m_feed.stop();
  m_feed.cancel();
  releaseTicket();
}

void TileFeed::releaseTicket() {
  if (!m_ticket) return;
  const HostLimiter::Ticket ticket = m_ticket;
  m_ticket = 0;
  m_limiter.release(ticket);
}

void TileFeed::onPicture(const FeedPicture& picture) {
  m_lastModified = picture.lastModified;
  m_picture = picture.image;
  m_sincePicture.start();
  ++m_refreshes;
  // The texts of a tile playing stay as they are from frame to frame.
  const bool same = picture.live && m_phase == tilestatus::Phase::Live;
  m_phase = tilestatus::Phase::Live;
  if (!same) Q_EMIT changed();
  Q_EMIT refreshed();
}

void TileFeed::onFailed(const FetchError& error) {
  m_phase = tilestatus::Phase::Failed;
  m_error = error;
  // A body that was no picture is known only after its decoding, once the
  // connection has ended.
  if (!m_ticket && m_feed.state() == CamFeed::State::Failed) Q_EMIT changed();
}

void TileFeed::onEnded() {
  ++m_fetches;
  releaseTicket();
  if (m_phase == tilestatus::Phase::Connecting) m_phase = tilestatus::Phase::Live;
  // A routine refresh that went well changes nothing shown until its picture
  // is decoded, which redraws the tile anyway.
  if (m_phase != tilestatus::Phase::Live || m_phaseAtStart != tilestatus::Phase::Live)
    Q_EMIT changed();
}

qint64 TileFeed::pictureAge() const {
  return m_picture.isNull() || !m_sincePicture.isValid() ? -1 : m_sincePicture.elapsed() / 1000;
}

QString TileFeed::stateText() const {
  return tilestatus::state(m_phase, m_error ? fetchErrorText(*m_error) : QString(),
                           secondsToNext());
}
