#pragma once

// Helpers of the stream tests: a peer or the reason, and waits on a stream.
#include <QSignalSpy>
#include <QTest>

#include "rtsp/RtspStream.h"
#include "support/RtspPeer.h"

namespace streamwait {

using rtsp::Ending;
using rtsp::Source;
using rtsp::State;
using rtsp::Stream;

inline std::unique_ptr<RtspPeer> startPeer(const QString& kind, const QStringList& options = {}) {
  QString why;
  auto peer = RtspPeer::start(kind, options, &why);
  if (!peer) qWarning("%s", qPrintable(why));
  return peer;
}

inline Source sourceFor(const QString& url, int timeoutMs = 10000) {
  Source s;
  s.url = url;
  s.timeoutMs = timeoutMs;
  return s;
}

// Waits for the stream's first picture, or its end.
inline QImage firstFrame(Stream& stream, int ms = 20000) {
  QSignalSpy frames(&stream, &Stream::frame);
  QSignalSpy ended(&stream, &Stream::ended);
  if (!QTest::qWaitFor([&] { return !frames.isEmpty() || !ended.isEmpty(); }, ms)) return {};
  return frames.isEmpty() ? QImage() : frames.first().first().value<QImage>();
}

inline Ending endOf(Stream& stream, int ms = 30000) {
  QSignalSpy ended(&stream, &Stream::ended);
  if (stream.state() != State::Ended) ended.wait(ms);
  return stream.ending();
}

inline bool near(QRgb pixel, int r, int g, int b) {
  return qAbs(qRed(pixel) - r) < 40 && qAbs(qGreen(pixel) - g) < 40 && qAbs(qBlue(pixel) - b) < 40;
}

}  // namespace streamwait
