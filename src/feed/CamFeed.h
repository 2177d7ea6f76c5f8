#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

#include "feed/RefreshCountdown.h"
#include "net/CamFetch.h"
#include "net/FetchError.h"

class LiveFeed;
class QThreadPool;
namespace rtsp {
class Stream;
struct Ending;
}  // namespace rtsp
class QTimer;

// One picture of a cam as it arrived: what a view shows, a recorder stores
// (the encoded bytes with their time) and a detector looks at.
struct FeedPicture {
  QByteArray encoded;
  // Decoded at the feed's fit (device pixels), or at full size without one.
  QImage image;
  // The picture's own size, and a thumbnail when the feed makes them.
  QSize fullSize;
  QImage thumbnail;
  // The history address after redirects, and the address events carry.
  QString address;
  QString eventAddress;
  QString lastModified;
  // The URL field it was fetched with, port and extra header included.
  QString source;
  // When its last byte arrived (UTC).
  QDateTime arrived;
  // A frame of a live stream; sample: one the history keeps (every still is).
  bool live = false;
  bool sample = true;
  // From the part's arrival until it was decoded.
  double latencyMs = 0;

  // Names this picture among all of a cam's: its address, the character 255
  // and its arrival time. Alerts and the history meet on it.
  QString key() const { return address + QChar(0xFF) + arrived.toString(Qt::ISODateWithMs); }
};

// One cam's pictures over time, with no widget: the fetch, the countdown that
// repeats it, the back-off after failures, New Images Only, the live stream of
// a multipart reply, and decoding off the user-interface thread.
class CamFeed : public QObject {
  Q_OBJECT
 public:
  enum class State { Idle, Connecting, Receiving, Live, Waiting, Failed };
  // Why a fetch ended without a new picture although nothing failed.
  enum class Unchanged { NotModified, SameBody };
  Q_ENUM(State)
  Q_ENUM(Unchanged)

  // decoders: worker threads shared with other feeds (nullptr: the shared pool).
  explicit CamFeed(QThreadPool* decoders = nullptr, QObject* parent = nullptr);
  ~CamFeed() override;

  QString urlField() const { return m_url; }
  void setUrlField(const QString& value) { m_url = value; }
  bool newOnly() const { return m_newOnly; }
  void setNewOnly(bool value) { m_newOnly = value; }
  // The size stills and frames are decoded to, in device pixels; invalid: full size.
  // A stream playing is rescaled at once.
  void setFit(QSize fit);
  QSize fit() const { return m_fit; }
  // An RTSP stream: decode key frames only (nothing watches it closely), at
  // once for a stream playing.
  void setKeyFramesOnly(bool on);
  bool keyFramesOnly() const { return m_keyFramesOnly; }
  // An RTSP stream: RTP over UDP instead of interleaved, from the next open on.
  void setUdp(bool on) { m_udp = on; }
  bool udp() const { return m_udp; }
  // Says, for the URL field about to be opened, whether its cam asks for UDP
  // (a cam's own setting); setUdp() holds for every field.
  void setUdpFor(std::function<bool(const QString& urlField)> lookup) {
    m_udpFor = std::move(lookup);
  }
  // An RTSP stream: let the decoder work at a fraction of the size where the
  // codec can, still covering the fit, from the next open on. For views whose
  // size does not grow much (wall tiles).
  void setLowres(bool on) { m_lowres = on; }
  // As FrameDecoder::setQuality.
  void setQuality(int quality);
  // Makes a still's thumbnail on the decoding thread; it must be safe there.
  void setThumbnailer(std::function<QImage(const QImage&)> make) {
    m_thumbnailer = std::move(make);
  }
  // Off: a multipart reply is never played live, even while watching.
  void setStreaming(bool value) { m_streaming = value; }
  // Asked before each fetch; the fetch starts once the gate calls `go`, which
  // says whether it did (false: the feed no longer wants that fetch). Many
  // feeds of one host can so take turns.
  using Go = std::function<bool()>;
  void setFetchGate(std::function<void(Go go)> gate) { m_gate = std::move(gate); }
  // Gives the Last-Modified date stored for a history address (New Images Only).
  void setLastModifiedLookup(std::function<QString(const QString&)> lookup) {
    m_lastModifiedFor = std::move(lookup);
  }

  // Watching: counts the period down, fetches at its end, and again after each
  // fetch; a multipart reply plays live meanwhile. Failures wait longer.
  void start();
  // Stops watching and ends any fetch, quietly.
  void stop();
  // Fetches now; a watch goes on after it.
  void refreshNow();
  // Ends the fetch under way quietly; a watch waits until the next refreshNow().
  void cancel();
  // One second of the countdown passed (its timer's timeout).
  void tick();

  bool watching() const { return m_watching; }
  bool fetching() const { return m_fetching; }
  bool retrying() const { return m_countdown.retrying(); }
  bool isLive() const;
  State state() const { return m_state; }
  // Seconds until the next fetch while waiting.
  int secondsLeft() const;
  // The last failure, while the state is Failed or a failure's wait runs.
  const FetchError& error() const { return m_error; }
  int failures() const { return m_failures; }

  RefreshCountdown& countdown() { return m_countdown; }
  const RefreshCountdown& countdown() const { return m_countdown; }
  int period() const { return qMax(1, m_countdown.period()); }
  QTimer* tickTimer() const { return m_tick; }
  CamFetch& fetch() { return *m_fetch; }
  const LiveFeed& live() const { return *m_live; }
  // Pictures shown per second of the live stream playing, RTSP or multipart.
  double liveFps() const;
  // Answer loginNeeded(), for the fetch or the stream that asked.
  bool awaitingLogin() const;
  void provideLogin(const QString& user, const QString& password, bool remember);
  void cancelLogin();
  // The body last taken as a new picture; cleared, the next one is new again.
  void forgetLastBody() { m_lastBody.clear(); }

 Q_SIGNALS:
  // A new picture, decoded. Stills come once their decoding is done.
  void picture(const FeedPicture& picture);
  // The fetch ended well with nothing new to show.
  void unchanged(CamFeed::Unchanged why);
  void failed(const FetchError& error);
  void stateChanged(CamFeed::State state);
  // The countdown's text changed: "Timer: Refreshing in N sec(s)" when
  // watching starts, "Refreshing in N sec(s)" each second, "Timer: Retrying in
  // N sec(s)" after a failure; empty when nothing is counted down.
  void countdownText(const QString& text);
  // A fetch is about to start.
  void fetchStarting();
  // The connection of a fetch has ended, whatever the outcome (not for a
  // fetch the gate has not let through).
  void fetchEnded();
  // The fetch's own reports, passed on.
  void statusText(const QString& text);
  void chunkReceived(const QByteArray& chunk);
  void redirected(const QString& urlField);
  void loginNeeded(const CamFetch::LoginRequest& request);

 private:
  void beginFetch();
  void startFetch();
  void onPicture(const QByteArray& body, const QString& address, const QString& eventAddress,
                 const QString& lastModified);
  struct Still {
    QImage image;
    QImage thumbnail;
    QSize fullSize;
  };
  void decodeStill(const QByteArray& body);
  void onStillDecoded();
  void onLiveFrame(const QImage& image, const QByteArray& encoded, bool sample, double latencyMs);
  void onFetchFailed(const FetchError& error);
  void fail(const FetchError& error);
  void finishWell();
  void endLive(const FetchError& error);
  void setState(State state);
  // An rtsp:// or rtsps:// field plays through FFmpeg's libraries instead.
  void startRtsp();
  void openRtsp(const QString& password);
  void closeRtsp();
  void askRtspLogin(bool retry);
  QString rtspAddress() const;  // the field's address, with the login's user
  // Each frame once; the one a period with its JPEG for the history.
  void onRtspFrame(const QImage& image, const QByteArray& sample, QSize fullSize);
  void onRtspEnded(const rtsp::Ending& ending);
  FeedPicture rtspPicture();
  QDateTime nextArrival();

  CamFetch* m_fetch;
  rtsp::Stream* m_rtsp;
  bool m_rtspLive = false;  // the stream plays while watching
  bool m_keyFramesOnly = false;
  bool m_udp = false;
  bool m_lowres = false;
  std::function<bool(const QString&)> m_udpFor;
  // The login of the stream being opened: a password, from the store or the
  // user, goes to the demuxer only.
  struct RtspLogin {
    QString user;
    bool sent = false;  // the last open carried a password
    int attempts = 0;   // opens with a password in this fetch
    bool asking = false;
  };
  RtspLogin m_rtspLogin;
  quint64 m_rtspRun = 0;  // changes when an open is asked for or dropped
  LiveFeed* m_live;
  QThreadPool* m_pool;
  QTimer* m_tick;
  // Gives a still's freed decode memory back once no other still follows soon.
  QTimer* m_release;
  std::function<QImage(const QImage&)> m_thumbnailer;
  int m_quality = -1;
  RefreshCountdown m_countdown;
  std::function<QString(const QString&)> m_lastModifiedFor;
  QString m_url;
  QString m_fetchUrl;  // the URL field of the running or last fetch
  bool m_newOnly = true;
  bool m_streaming = true;
  std::function<void(Go)> m_gate;
  quint64 m_fetchSeq = 0;    // changes when a fetch is asked for or dropped
  bool m_connected = false;  // a fetch went through the gate and has not ended
  QSize m_fit;
  bool m_watching = false;
  bool m_fetching = false;
  int m_failures = 0;
  QDateTime m_lastArrival;
  State m_state = State::Idle;
  FetchError m_error;
  QByteArray m_lastBody;
  // The still being decoded, with what came with it; the watcher is declared
  // last so that it is gone, its job finished, before what the job reads.
  FeedPicture m_pending;
  quint64 m_stillTag = 0;
  quint64 m_jobTag = 0;  // the still the running job decodes
  // The live stream's latest part, with what came with it.
  FeedPicture m_liveInfo;
  QFutureWatcher<Still> m_still;
};
