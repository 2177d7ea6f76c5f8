#pragma once

#include <QSignalSpy>
#include <QTest>

#include "support/FfmpegStream.h"
#include "support/ViewerParts.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

// A shown viewer playing ffmpeg's test stream at 25 frames a second, for the
// tests of the live view.
struct LiveViewer {
  explicit LiveViewer(const QString& streamSize)
      : stream(streamSize, 25), frames(&cam, &WebCam::LiveFrame) {}

  // Shows the viewer at `size`, presses the Timer button and waits for
  // `count` frames; false, with the reason, when that does not happen.
  bool start(QSize size, int count, QString* why) {
    if (!stream.ready(why)) return false;
    cam.resize(size);
    cam.show();
    if (!QTest::qWaitForWindowExposed(&cam)) {
      *why = QStringLiteral("the viewer was never shown");
      return false;
    }
    cam.setUrl(stream.url());
    setTimer(true);
    cam.Refresh();
    if (!waitForFrames(count)) {
      *why = QStringLiteral("no frames from ffmpeg");
      return false;
    }
    return true;
  }
  // Waits until `more` frames beyond those seen so far have been shown.
  bool waitForFrames(qsizetype more) {
    const qsizetype until = frames.size() + more;
    return QTest::qWaitFor([&] { return frames.size() >= until; }, 20000);
  }
  void setTimer(bool on) { viewerparts::setWatching(cam, on); }
  ~LiveViewer() { setTimer(false); }

  FfmpegStream stream;
  WebCam cam;
  QSignalSpy frames;
};
