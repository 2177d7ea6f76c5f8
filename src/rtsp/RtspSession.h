#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <memory>

#include "rtsp/RtspFailure.h"
#include "rtsp/RtspSource.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace rtsp {

class FramePool;

enum class State { Idle, Connecting, Playing, Ended };

// The larger of the largest frames H.264's and H.265's levels allow (8192 x 4352);
// anything bigger is no camera's picture, and too much to hold.
constexpr qint64 kMaxFramePixels = 8192LL * 4352;

// Where a session's results go, called on the session's own thread.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void stateChanged(State state) = 0;
  // Each picture once, as shown, with the frame's own size. sample: for one
  // picture per sampling period, a JPEG of the frame at full size; else empty.
  virtual void frame(QImage image, QByteArray sample, QSize fullSize) = 0;
  // The last picture handed on if it has not been taken yet and carries no
  // sample, given back so its buffer takes the next one; null otherwise.
  virtual QImage unshown() { return {}; }
};

// One stream from open to end, run on the calling (worker) thread: open, find
// the video, decode each packet, convert each picture to the fit and format,
// hand it on. run() returns how it ended, always: the interrupt callback ends
// every wait on the time-out or on abort().
class Session {
 public:
  Session(Source source, Sink* sink);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Ending run();
  // The SDP and then RTP packets one by one, from memory instead of a server.
  Ending runFromMemory(const QByteArray& sdp, const QList<QByteArray>& packets);

  // From any thread.
  void abort() { m_abort = true; }
  void setFit(const QSize& fit);
  void setKeyFramesOnly(bool on) { m_keyFramesOnly = on; }

  qint64 framesDecoded() const { return m_decoded; }

  // The decoder threads for a stream of this size: one per 1280 x 720, rounded,
  // at least 1, at most 4 and never more than the machine has.
  static int threadsFor(const QSize& size);
  // The encoding named for the first media of an SDP ("X-GST"), or empty.
  static QString codecNameInSdp(const QByteArray& sdp);

 private:
  struct Memory;
  static int interrupted(void* opaque);
  void armDeadline();
  Ending open(const QByteArray& url);
  Ending pickVideo();
  Ending openDecoder();
  Ending play();
  Ending decode(AVPacket* packet, AVFrame* frame, std::int64_t* lastPicture);
  Ending failWith(int averror);
  Ending deliver(AVFrame* frame);
  QImage convert(AVFrame* frame, const QSize& size, SwsContext** scaler);
  QImage picture(const QSize& size, QImage::Format format, int bytesPerPixel);
  QByteArray sampleIfDue(AVFrame* frame, const QImage& shown);
  void setState(State state);
  void closeAll();

  Source m_source;
  Sink* m_sink;
  AVFormatContext* m_format = nullptr;
  AVCodecContext* m_codec = nullptr;
  SwsContext* m_scaler = nullptr;
  SwsContext* m_sampleScaler = nullptr;  // full size, for the history
  Memory* m_memory = nullptr;
  std::shared_ptr<FramePool> m_pictures;
  QByteArray m_sdp;  // as the demuxer read it, for the codec's name
  int m_stream = -1;
  std::atomic<bool> m_abort{false};
  std::atomic<bool> m_keyFramesOnly{false};
  std::atomic<quint64> m_fit{0};  // width << 32 | height; 0: full size
  std::atomic<std::int64_t> m_deadlineUs{0};
  std::atomic<bool> m_timedOut{false};
  std::atomic<qint64> m_decoded{0};
  std::int64_t m_lastSampleUs = -1;
  State m_state = State::Idle;
};

}  // namespace rtsp

Q_DECLARE_METATYPE(rtsp::State)
