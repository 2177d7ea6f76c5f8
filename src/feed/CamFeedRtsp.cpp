// RTSP cams: the stream plays through FFmpeg's libraries (rtsp::Stream) with
// the same pictures, countdown and back-off as a multipart stream.
#include <QTimer>

#include "feed/CamFeed.h"
#include "feed/LiveFeed.h"
#include "rtsp/RtspStream.h"

namespace {

FetchError::Kind kindOf(rtsp::Failure failure) {
  switch (failure) {
    case rtsp::Failure::LoginRefused:
      return FetchError::Kind::LoginRefused;
    case rtsp::Failure::TimedOut:
      return FetchError::Kind::TimedOut;
    case rtsp::Failure::NotAPicture:
      return FetchError::Kind::NotAPicture;
    case rtsp::Failure::PictureTooLarge:
      return FetchError::Kind::PictureTooLarge;
    case rtsp::Failure::NotFound:
      return FetchError::Kind::NotFound;
    case rtsp::Failure::ConnectionRefused:
      return FetchError::Kind::ConnectionRefused;
    case rtsp::Failure::BadAddress:
      return FetchError::Kind::HostNotFound;
    case rtsp::Failure::None:
    case rtsp::Failure::StreamEnded:
      break;
  }
  return FetchError::Kind::StreamEnded;
}

}  // namespace

double CamFeed::liveFps() const { return m_rtspLive ? m_rtsp->fps() : m_live->fps(); }

void CamFeed::startRtsp() {
  rtsp::Source source;
  // An extra header means nothing to RTSP (input refuses one); it never
  // reaches the demuxer as part of the address.
  source.url = m_url.section(QChar(1), 0, 0);
  source.fit = m_fit;
  // The first picture always comes as a sample: without a watch it is the one.
  source.samplePeriodMs = period() * 1000;
  m_connected = true;
  m_rtsp->open(source);
}

FeedPicture CamFeed::rtspPicture() const {
  FeedPicture out;
  out.address = m_fetchUrl;
  out.eventAddress = m_fetchUrl;
  out.source = m_fetchUrl;
  out.arrived = QDateTime::currentDateTimeUtc();
  return out;
}

void CamFeed::onRtspFrame(const QImage& image) {
  if (!m_watching || !m_streaming || !m_rtspLive) return;
  FeedPicture out = rtspPicture();
  out.image = image;
  out.fullSize = image.size();
  out.live = true;
  out.sample = false;
  out.latencyMs = m_rtsp->lastLatencyMs();
  Q_EMIT picture(out);
}

void CamFeed::onRtspSample(const QByteArray& jpeg, const QImage& image) {
  FeedPicture out = rtspPicture();
  out.encoded = jpeg;
  out.image = m_fit.isValid() && !m_fit.isEmpty()
                  ? image.scaled(m_fit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                  : image;
  out.fullSize = image.size();
  m_lastBody = jpeg;
  if (m_watching && m_streaming) {
    if (!m_rtspLive) {
      // As a multipart stream: it refreshes itself, and one that played
      // starts its back-off afresh.
      m_rtspLive = true;
      m_tick->stop();
      m_failures = 0;
      m_countdown.clearRetry();
      setState(State::Live);
      Q_EMIT countdownText(QString());
    }
    out.live = true;
    Q_EMIT picture(out);
    return;
  }
  // Without a watch the first picture is the fetch's picture, and the stream closes.
  m_rtsp->close();
  if (m_connected) {
    m_connected = false;
    Q_EMIT fetchEnded();
  }
  finishWell();
  Q_EMIT picture(out);
}

void CamFeed::onRtspEnded(const rtsp::Ending& ending) {
  m_rtspLive = false;
  if (m_connected) {
    m_connected = false;
    Q_EMIT fetchEnded();
  }
  fail({kindOf(ending.failure), ending.detail});
}
