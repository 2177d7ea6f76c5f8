#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>

#include "feed/FrameDecoder.h"

// The parts of a live stream on their way to the view: each part is decoded
// off the user-interface thread, the newest only, so a slow decode drops
// parts instead of queueing them. One frame per sampling period is marked
// for the history.
class LiveFeed : public QObject {
  Q_OBJECT
 public:
  explicit LiveFeed(QObject* parent = nullptr);

  // A new stream, sampled for the history every periodMs.
  void start(int periodMs);
  void stop();
  bool active() const { return m_active; }

  // A whole part arrived. fit: the view's size (invalid: full size).
  void part(const QByteArray& encoded, const QSize& fit);

  // Frames shown per second over the last few seconds.
  double fps() const;
  qint64 framesReceived() const { return m_received; }
  qint64 framesShown() const { return m_shown; }

  // Nothing watches the stream: only a part due as the period's sample is
  // decoded, as an H.264 stream decodes its key frames only.
  void setSampleOnly(bool on) { m_sampleOnly = on; }

  // As FrameDecoder::setQuality.
  void setQuality(int quality) { m_decoder.setQuality(quality); }
  // 10 s by default; tests shorten it.
  void setSilenceMs(int ms) { m_silence.setInterval(ms); }

 Q_SIGNALS:
  // A decoded frame for the view. sample: the history takes this one.
  // latencyMs: from the part's arrival to now.
  void frame(const QImage& image, const QByteArray& encoded, bool sample, double latencyMs);
  // A part that is not a picture; the feed has stopped.
  void notAPicture();
  // No new part for the silence time; the feed has stopped.
  void silent();

 private:
  void decoded(const QImage& image, const QByteArray& encoded, quint64 tag);

  FrameDecoder m_decoder;
  QTimer m_silence;
  QElapsedTimer m_clock;
  QHash<quint64, qint64> m_arrived;  // tag -> arrival in ns, for parts not yet decoded
  QList<qint64> m_shownAt;           // ns of the frames shown lately, for fps
  qint64 m_lastSample = -1;
  int m_periodMs = 1000;
  bool m_sampleOnly = false;
  quint64 m_tag = 0;
  qint64 m_received = 0;
  qint64 m_shown = 0;
  bool m_active = false;
};
