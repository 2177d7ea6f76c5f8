// Live streams: a multipart reply played part after part while the Timer
// button is pressed.
#include "display/ImageView.h"
#include "feed/LiveFeed.h"
#include "viewer/TextStrip.h"
#include "viewer/WebCam.h"

void WebCam::liveFrame(const FeedPicture& frame) {
  // Frames keep the user's zoom; a history sample is shown the same way.
  imgMain->setFrame(frame.image);
  if (frame.sample) addToHistory(frame);
  // A rate needs two frames; until then the status line keeps what it said.
  const double fps = m_feed->liveFps();
  if (fps > 0 && (!m_liveStatus.isValid() || m_liveStatus.elapsed() >= 500)) {
    m_liveStatus.start();
    PrintText(QStringLiteral("  Live ") + QString::number(fps, 'f', 1) + QStringLiteral(" fps"),
              lbl, false);
  }
  Q_EMIT LiveFrame(frame.latencyMs);
}
