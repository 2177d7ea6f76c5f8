// Live streams: a multipart reply played part after part while the Timer
// button is pressed.
#include <QTimer>

#include "display/ImageView.h"
#include "feed/LiveFeed.h"
#include "net/CamFetch.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

void WebCam::connectLive() {
  m_live = new LiveFeed(this);
  connect(m_live, &LiveFeed::frame, this, &WebCam::liveFrame);
  connect(m_live, &LiveFeed::notAPicture, this, [this] {
    liveEnded(QStringLiteral("  Error: Not a picture."), QStringLiteral("Not a picture"));
  });
  connect(m_live, &LiveFeed::silent, this, [this] {
    liveEnded(QStringLiteral("  Error: Timed out."), QStringLiteral("Timed out"));
  });
  // A stream the server closed is taken up again after the back-off.
  connect(m_fetch, &CamFetch::finished, this, [this] {
    if (m_live->active())
      liveEnded(QStringLiteral("  Error: Stream ended."), QStringLiteral("Stream ended"));
  });
}

void WebCam::livePart(const QByteArray& encoded, const QString& address,
                      const QString& eventAddress, const QString& lastModified) {
  if (!m_live->active()) {
    // The countdown's period is the history's sampling period.
    m_live->start(qMax(1, countdown.period()) * 1000);
    m_liveStatus.invalidate();
    // The stream itself refreshes; the countdown waits until it ends, and a
    // stream that played starts its back-off afresh.
    tmrRe->stop();
    m_failures = 0;
    countdown.clearRetry();
    tbMain->setTimerToolTip(QStringLiteral("Timer"));
  }
  m_liveAddress = address;
  m_liveEventAddress = eventAddress;
  m_liveLastModified = lastModified;
  m_live->part(encoded, liveFit());
}

QSize WebCam::liveFit() const {
  // Zoomed in, the detail is wanted; otherwise the view's own device pixels,
  // so a high-DPI screen gets a sharp frame.
  if (m_originalSize || imgMain->isZoomed()) return {};
  return (QSizeF(imgMain->size()) * imgMain->devicePixelRatioF()).toSize();
}

void WebCam::liveFrame(const QImage& image, const QByteArray& encoded, bool sample,
                       double latencyMs) {
  // Frames keep the user's zoom; a history sample is shown the same way.
  imgMain->setFrame(image);
  if (sample) {
    addToHistory(encoded, image, m_liveAddress, m_liveLastModified, m_liveEventAddress, m_fetchUrl);
    m_previousBody = encoded;
  }
  if (!m_liveStatus.isValid() || m_liveStatus.elapsed() >= 500) {
    m_liveStatus.start();
    PrintText(
        QStringLiteral("  Live ") + QString::number(m_live->fps(), 'f', 1) + QStringLiteral(" fps"),
        lbl, false);
  }
  Q_EMIT LiveFrame(latencyMs);
}

void WebCam::liveEnded(const QString& status, const QString& event) {
  m_live->stop();
  m_fetch->abort();
  PrintText(status, lbl, false);
  endFetch();
  fetchFailed();
  Q_EMIT Error(event);
}

void WebCam::stopLive() {
  if (!m_live->active() && !(m_fetch->isRunning() && m_fetch->isLive())) return;
  m_live->stop();
  m_fetch->abort();
  endFetch();
}
