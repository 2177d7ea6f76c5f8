#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <optional>

#include "feed/CamFeed.h"
#include "wall/HostLimiter.h"
#include "wall/TileStatus.h"

class QThreadPool;

// What keeps one wall tile fed, with no widget: the cam's feed at the tile's
// size, each fetch waiting for its host's turn. A stream (RTSP or multipart)
// plays live while the tile is started; its opening waits for a turn as a
// fetch does, and gives the turn back once it plays. It holds only the latest
// picture.
class TileFeed : public QObject {
  Q_OBJECT
 public:
  // decoders: worker threads shared with other tiles (nullptr: the shared pool).
  TileFeed(const QString& name, const QString& urlField, HostLimiter& limiter,
           QThreadPool* decoders = nullptr, QObject* parent = nullptr);
  ~TileFeed() override;

  QString name() const { return m_name; }
  // The cam's own URL field, whatever the tile plays.
  QString url() const { return m_url; }
  // A second, smaller stream of the cam the tile plays instead (empty: the
  // cam's own field), and RTP over UDP for an RTSP stream; from the next start.
  void setSubStream(const QString& urlField);
  QString played() const { return m_feed.urlField(); }
  void setUdp(bool on) { m_feed.setUdp(on); }
  // Nothing watches the tile (off screen, minimised): an RTSP stream decodes
  // its key frames only, an MJPEG stream one part a period, until it shows again.
  void setHidden(bool hidden) { m_feed.setKeyFramesOnly(hidden); }
  bool hidden() const { return m_feed.keyFramesOnly(); }

  void setPeriod(int seconds);
  int period() const { return m_feed.period(); }
  // New Images Only: ask with the last date and skip a body seen before.
  void setNewOnly(bool value) { m_feed.setNewOnly(value); }
  // The size pictures are decoded to (device pixels); invalid for full size.
  void setFit(QSize fit) { m_feed.setFit(fit); }
  QSize fit() const { return m_feed.fit(); }
  // The feed itself, for whoever takes its pictures too (a recording).
  const CamFeed& camFeed() const { return m_feed; }

  // Fetches now, and from then on after each period; a stream plays on
  // until stop().
  void start();
  // Stops everything; nothing more is reported.
  void stop();

  const QImage& picture() const { return m_picture; }
  tilestatus::Phase phase() const { return m_phase; }
  // The last failure, kept after later pictures; none before one.
  std::optional<FetchError> error() const { return m_error; }
  int failures() const { return m_feed.failures(); }
  // Seconds since the shown picture arrived; -1 without a picture.
  qint64 pictureAge() const;
  // Seconds until the next fetch; 0 while one runs.
  int secondsToNext() const { return m_feed.secondsLeft(); }
  // The tile's state as it reads: "Live", "Timed out - retrying in 8 s", ...
  QString stateText() const;
  int refreshes() const { return m_refreshes; }
  // Fetches that have ended, whatever their outcome.
  int fetches() const { return m_fetches; }

 Q_SIGNALS:
  // The state or the picture changed.
  void changed();
  // A new picture is shown.
  void refreshed();

 private:
  void onPicture(const FeedPicture& picture);
  void onFailed(const FetchError& error);
  void onEnded();
  void releaseTicket();

  QString m_name;
  QString m_url;
  QString m_host;
  HostLimiter& m_limiter;
  CamFeed m_feed;
  QElapsedTimer m_sincePicture;
  HostLimiter::Ticket m_ticket = 0;
  QImage m_picture;
  QString m_lastModified;
  tilestatus::Phase m_phase = tilestatus::Phase::Waiting;
  tilestatus::Phase m_phaseAtStart = tilestatus::Phase::Waiting;  // of the fetch under way
  std::optional<FetchError> m_error;
  int m_refreshes = 0;
  int m_fetches = 0;
};
