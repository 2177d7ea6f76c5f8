// RTSP cams: the stream plays through FFmpeg's libraries (rtsp::Stream) with
// the same pictures, countdown and back-off as a multipart stream.
#include <QMetaMethod>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "common/PasswordStore.h"
#include "common/UserInfo.h"
#include "feed/CamFeed.h"
#include "feed/LiveFeed.h"
#include "rtsp/RtspStream.h"

namespace {

// Opens with a password in one fetch, so a server that refuses forever is asked twice.
constexpr int kMaxRtspLogins = 2;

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

void CamFeed::setFit(QSize fit) {
  m_fit = fit;
  m_rtsp->setFit(fit);
}

void CamFeed::setKeyFramesOnly(bool on) {
  m_keyFramesOnly = on;
  m_rtsp->setKeyFramesOnly(on);
  m_live->setSampleOnly(on);
}

double CamFeed::liveFps() const { return m_rtspLive ? m_rtsp->fps() : m_live->fps(); }

QString CamFeed::rtspAddress() const {
  // An extra header means nothing to RTSP (input refuses one); it never
  // reaches the demuxer as part of the address.
  const QString url = m_fetchUrl.section(QChar(1), 0, 0);
  return userinfo::withUser(url, m_rtspLogin.user);
}

void CamFeed::startRtsp() {
  const userinfo::Parts parts = userinfo::split(m_url.section(QChar(1), 0, 0));
  m_rtspLogin = {};
  m_rtspLogin.user = parts.user;
  m_connected = true;
  const quint64 run = ++m_rtspRun;
  if (m_rtspLogin.user.isEmpty()) return openRtsp({});
  const userinfo::Key key = *userinfo::keyOf(rtspAddress());
  if (std::optional<QString> known = Passwords::instance().known(key)) return openRtsp(*known);
  // As for a web cam: the store first, then the address's own password.
  const QString own = parts.password;
  QPointer<CamFeed> self(this);
  Passwords::instance().lookup(key, [self, run, own](const std::optional<QString>& password) {
    if (!self || run != self->m_rtspRun || !self->m_fetching) return;
    self->openRtsp(password.value_or(own));
  });
}

void CamFeed::openRtsp(const QString& password) {
  rtsp::Source source;
  source.url = rtspAddress();
  source.password = password;
  source.fit = m_fit;
  source.udp = m_udp || (m_udpFor && m_udpFor(m_fetchUrl));
  source.keyFramesOnly = m_keyFramesOnly;
  source.lowres = m_lowres;
  // The first picture always comes as a sample: without a watch it is the one.
  source.samplePeriodMs = period() * 1000;
  m_rtspLogin.sent = !password.isEmpty();
  if (m_rtspLogin.sent) ++m_rtspLogin.attempts;
  m_rtsp->open(source);
}

void CamFeed::closeRtsp() {
  m_rtsp->close();
  m_rtspLive = false;
  ++m_rtspRun;
  m_rtspLogin.asking = false;
}

void CamFeed::askRtspLogin(bool retry) {
  const QUrl url(rtspAddress());
  const bool tls = url.scheme().compare(QLatin1String("rtsps"), Qt::CaseInsensitive) == 0;
  CamFetch::LoginRequest request;
  request.host = url.host();
  if (url.port() > 0 && url.port() != (tls ? 322 : 554))
    request.host += QLatin1Char(':') + QString::number(url.port());
  request.user = m_rtspLogin.user;
  // The demuxer may answer Basic, which sends the password as it stands.
  request.plainText = !tls;
  request.retry = retry;
  m_rtspLogin.asking = true;
  Q_EMIT loginNeeded(request);
}

bool CamFeed::awaitingLogin() const { return m_rtspLogin.asking || m_fetch->awaitingLogin(); }

void CamFeed::provideLogin(const QString& user, const QString& password, bool remember) {
  if (!m_rtspLogin.asking) return m_fetch->provideLogin(user, password, remember);
  m_rtspLogin.asking = false;
  if (user.isEmpty()) return cancelLogin();
  m_rtspLogin.user = user;
  Passwords::instance().keep(*userinfo::keyOf(rtspAddress()), password, remember);
  openRtsp(password);
}

void CamFeed::cancelLogin() {
  if (!m_rtspLogin.asking) return m_fetch->cancelLogin();
  m_rtspLogin.asking = false;
  m_rtspLogin.attempts = kMaxRtspLogins;  // the user said no: nothing more is asked
  onRtspEnded({rtsp::Failure::LoginRefused, {}});
}

FeedPicture CamFeed::rtspPicture() {
  FeedPicture out;
  out.address = m_fetchUrl;
  out.eventAddress = m_fetchUrl;
  out.source = m_fetchUrl;
  out.arrived = nextArrival();
  return out;
}

void CamFeed::onRtspFrame(const QImage& image, const QByteArray& sample, QSize fullSize) {
  const bool watched = m_watching && m_streaming;
  if (sample.isEmpty() && (!watched || !m_rtspLive)) return;
  FeedPicture out = rtspPicture();
  out.encoded = sample;
  out.image = image;
  out.fullSize = fullSize;
  out.sample = !sample.isEmpty();
  out.latencyMs = m_rtsp->lastLatencyMs();
  if (out.sample) m_lastBody = sample;
  if (watched) {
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
  // A refused login asks for another, as a web cam does; a viewer answers,
  // a feed with no one to ask fails at once.
  const bool refused = ending.failure == rtsp::Failure::LoginRefused;
  if (refused && m_rtspLogin.sent && !m_rtspLogin.user.isEmpty()) {
    Passwords::instance().forget(*userinfo::keyOf(rtspAddress()));
    m_rtspLogin.sent = false;
  }
  if (refused && !m_rtspLogin.asking && m_rtspLogin.attempts < kMaxRtspLogins &&
      isSignalConnected(QMetaMethod::fromSignal(&CamFeed::loginNeeded)))
    return askRtspLogin(m_rtspLogin.attempts > 0);
  if (m_connected) {
    m_connected = false;
    Q_EMIT fetchEnded();
  }
  fail({kindOf(ending.failure), ending.detail});
}
