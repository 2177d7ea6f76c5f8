#include "feed/CamFeed.h"

#include <QBuffer>
#include <QImageReader>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "feed/DecoderPool.h"
#include "feed/FrameDecoder.h"
#include "feed/LiveFeed.h"
#include "net/RetryBackoff.h"
#include "rtsp/RtspSource.h"
#include "rtsp/RtspStream.h"

CamFeed::CamFeed(QThreadPool* decoders, QObject* parent)
    : QObject(parent),
      m_fetch(new CamFetch(this)),
      m_rtsp(new rtsp::Stream(this)),
      m_live(new LiveFeed(this)),
      m_pool(decoders ? decoders : &decoderpool::shared()),
      m_tick(new QTimer(this)),
      m_release(new QTimer(this)) {
  m_tick->setInterval(1000);
  // Stills in quick succession (fetches back to back) reuse what the last
  // one freed; one a second later has no use for it kept.
  m_release->setSingleShot(true);
  m_release->setInterval(200);
  connect(m_release, &QTimer::timeout, this, [this] {
    if (!decoderpool::releaseFreed(*m_pool)) m_release->start();
  });
  connect(m_tick, &QTimer::timeout, this, &CamFeed::tick);

  connect(m_fetch, &CamFetch::statusText, this, &CamFeed::statusText);
  connect(m_fetch, &CamFetch::chunkReceived, this, &CamFeed::chunkReceived);
  connect(m_fetch, &CamFetch::redirected, this, [this](const QString& urlField) {
    m_url = urlField;
    m_fetchUrl = urlField;
    Q_EMIT redirected(urlField);
  });
  connect(m_fetch, &CamFetch::loginNeeded, this, &CamFeed::loginNeeded);
  connect(m_fetch, &CamFetch::progress, this, [this] {
    if (m_state == State::Connecting) setState(State::Receiving);
  });
  connect(m_fetch, &CamFetch::picture, this, &CamFeed::onPicture);
  connect(m_fetch, &CamFetch::notModified, this, [this] {
    // The server said nothing changed: a fetch that went well, as far as watching goes.
    finishWell();
    Q_EMIT unchanged(Unchanged::NotModified);
  });
  // The one place a fetch's failure comes in.
  connect(m_fetch, &CamFetch::failed, this, &CamFeed::onFetchFailed);
  // A stream the server closed is taken up again after the back-off.
  connect(m_fetch, &CamFetch::finished, this, [this] {
    m_connected = false;
    Q_EMIT fetchEnded();
    if (m_live->active()) endLive({FetchError::Kind::StreamEnded, {}});
  });

  connect(&m_still, &QFutureWatcherBase::finished, this, &CamFeed::onStillDecoded);
  connect(m_live, &LiveFeed::frame, this, &CamFeed::onLiveFrame);
  connect(m_rtsp, &rtsp::Stream::frame, this, &CamFeed::onRtspFrame);
  connect(m_rtsp, &rtsp::Stream::ended, this, &CamFeed::onRtspEnded);
  connect(m_live, &LiveFeed::notAPicture, this, [this] {
    endLive({FetchError::Kind::NotAPicture, {}});
  });
  connect(m_live, &LiveFeed::silent, this, [this] { endLive({FetchError::Kind::TimedOut, {}}); });
}

CamFeed::~CamFeed() {
  m_fetch->abort();
  m_still.disconnect(this);
  m_still.waitForFinished();
}

void CamFeed::setQuality(int quality) {
  m_quality = quality;
  m_live->setQuality(quality);
}

bool CamFeed::isLive() const { return m_live->active() || m_rtspLive; }

void CamFeed::start() {
  m_watching = true;
  const QString text = m_countdown.press();
  m_tick->start();
  if (!m_fetching) setState(State::Waiting);
  Q_EMIT countdownText(text);
}

void CamFeed::stop() {
  const bool wasLive =
      isLive() || (m_fetch->isRunning() && m_fetch->isLive()) ||
      (m_fetching && m_rtsp->state() != rtsp::State::Idle && m_rtsp->state() != rtsp::State::Ended);
  m_watching = false;
  m_tick->stop();
  m_failures = 0;
  m_countdown.clearRetry();
  // Stopping the watch ends a stream; a still on its way still comes.
  if (wasLive) cancel();
  if (!m_fetching) setState(State::Idle);
  Q_EMIT countdownText(QString());
}

void CamFeed::cancel() {
  m_live->stop();
  m_fetch->abort();
  closeRtsp();
  ++m_fetchSeq;
  if (m_connected) {
    m_connected = false;
    Q_EMIT fetchEnded();
  }
  ++m_stillTag;
  m_pending = {};
  m_fetching = false;
  setState(State::Idle);
}

void CamFeed::refreshNow() { beginFetch(); }

void CamFeed::tick() {
  switch (m_countdown.tick(!m_url.isEmpty())) {
    case RefreshCountdown::Tick::Fetch:
      m_tick->stop();
      beginFetch();
      break;
    case RefreshCountdown::Tick::StopNoUrl:
      m_tick->stop();
      break;
    case RefreshCountdown::Tick::Counting:
      break;
  }
  Q_EMIT countdownText(m_countdown.tooltip());
}

int CamFeed::secondsLeft() const {
  if (!m_watching || m_fetching || isLive()) return 0;
  return qMax(0, m_countdown.remaining());
}

void CamFeed::beginFetch() {
  m_live->stop();
  closeRtsp();
  // The countdown goes on once this fetch has ended.
  m_tick->stop();
  ++m_stillTag;
  m_pending = {};
  m_fetching = true;
  m_error = {};
  if (!m_gate) return startFetch();
  const quint64 seq = ++m_fetchSeq;
  m_gate([this, seq] {
    if (seq != m_fetchSeq || !m_fetching) return false;
    startFetch();
    return true;
  });
}

void CamFeed::startFetch() {
  m_fetchUrl = m_url;
  Q_EMIT fetchStarting();
  setState(State::Connecting);
  if (rtsp::isRtspUrl(m_url)) return startRtsp();

  const CamUrl address = CamUrl::parse(m_url);
  CamFetch::Request request;
  request.urlField = m_url;
  request.newOnly = m_newOnly;
  if (m_lastModifiedFor) {
    request.lastModified = m_lastModifiedFor(address.historyAddress());
    request.lastModifiedFor = m_lastModifiedFor;
  }
  // While watching a multipart reply stays open and plays live.
  request.stream = m_watching && m_streaming;
  m_connected = true;
  m_fetch->start(request);
}

// A picture is known by its address and arrival: two in the same millisecond
// must not share a key. A clock set back by more than a moment is taken as it
// is, so pictures never keep the old time until the clock catches up.
QDateTime CamFeed::nextArrival() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const bool clash =
      m_lastArrival.isValid() && now <= m_lastArrival && now.msecsTo(m_lastArrival) < 1000;
  m_lastArrival = clash ? m_lastArrival.addMSecs(1) : now;
  return m_lastArrival;
}

void CamFeed::onPicture(const QByteArray& body, const QString& address, const QString& eventAddress,
                        const QString& lastModified) {
  FeedPicture info;
  info.encoded = body;
  info.address = address;
  info.eventAddress = eventAddress;
  info.lastModified = lastModified;
  info.source = m_fetchUrl;
  info.arrived = nextArrival();

  if (m_fetch->isLive()) {
    if (!m_live->active()) {
      // The countdown's period is the history's sampling period; the stream
      // itself refreshes, and one that played starts its back-off afresh.
      m_live->start(period() * 1000);
      m_tick->stop();
      m_failures = 0;
      m_countdown.clearRetry();
      setState(State::Live);
      Q_EMIT countdownText(QString());
    }
    info.live = true;
    m_liveInfo = info;
    m_live->part(body, m_fit);
    return;
  }

  // An undecodable body changes nothing: not the view, the history nor the
  // body the next picture is compared with.
  if (body.isEmpty()) return fail({FetchError::Kind::NotAPicture, {}});
  if (m_newOnly && body == m_lastBody) {
    finishWell();
    Q_EMIT unchanged(Unchanged::SameBody);
    return;
  }
  m_pending = std::move(info);
  decodeStill(body);
}

void CamFeed::decodeStill(const QByteArray& body) {
  // One still at a time: a newer one waits in m_pending until this one is done.
  ++m_stillTag;
  if (m_still.isRunning()) return;
  m_jobTag = m_stillTag;
  const QSize fit = m_fit;
  const int quality = m_quality;
  const auto thumbnailer = m_thumbnailer;
  m_still.setFuture(QtConcurrent::run(m_pool, [body, fit, quality, thumbnailer] {
    Still out;
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    out.fullSize = QImageReader(&buffer).size();
    out.image = FrameDecoder::decode(body, fit, quality);
    if (!out.fullSize.isValid()) out.fullSize = out.image.size();
    if (thumbnailer && !out.image.isNull()) out.thumbnail = thumbnailer(out.image);
    return out;
  }));
}

void CamFeed::onStillDecoded() {
  const Still still = m_still.result();
  // A newer still came in while this one was decoded: that one is wanted.
  if (m_jobTag != m_stillTag || m_pending.encoded.isEmpty()) {
    if (m_fetching && !m_pending.encoded.isEmpty()) decodeStill(m_pending.encoded);
    return;
  }
  // A still of a fetch that was cancelled or replaced is not shown.
  if (!m_fetching) return;
  if (still.image.isNull()) return fail({FetchError::Kind::NotAPicture, {}});
  FeedPicture out = std::move(m_pending);
  m_pending = {};
  out.image = still.image;
  out.thumbnail = still.thumbnail;
  out.fullSize = still.fullSize;
  // The same bytes again (New Images Only off) share one buffer in the history.
  if (out.encoded == m_lastBody) out.encoded = m_lastBody;
  m_lastBody = out.encoded;
  finishWell();
  decoderpool::stillShown();
  Q_EMIT picture(out);
  m_release->start();
}

void CamFeed::onLiveFrame(const QImage& image, const QByteArray& encoded, bool sample,
                          double latencyMs) {
  FeedPicture out = m_liveInfo;
  out.encoded = encoded;
  out.image = image;
  out.sample = sample;
  out.latencyMs = latencyMs;
  if (sample) m_lastBody = encoded;
  Q_EMIT picture(out);
}

void CamFeed::onFetchFailed(const FetchError& error) {
  m_live->stop();
  fail(error);
}

void CamFeed::endLive(const FetchError& error) {
  m_live->stop();
  m_fetch->abort();
  fail(error);
}

void CamFeed::fail(const FetchError& error) {
  m_fetching = false;
  ++m_failures;
  m_error = error;
  setState(State::Failed);
  if (m_watching) {
    Q_EMIT countdownText(m_countdown.retryIn(retrybackoff::delaySeconds(period(), m_failures)));
    m_tick->start();
  }
  Q_EMIT failed(error);
}

void CamFeed::finishWell() {
  m_fetching = false;
  m_failures = 0;
  m_countdown.clearRetry();
  if (m_watching) m_tick->start();
  setState(m_watching ? State::Waiting : State::Idle);
}

void CamFeed::setState(State state) {
  if (m_state == state) return;
  m_state = state;
  Q_EMIT stateChanged(state);
}
