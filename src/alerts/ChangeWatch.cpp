/*
 * Turns one cam's pictures into change alerts. A picture becomes a grey frame, either from its
 * encoded bytes or from the image already decoded, and judge() feeds that frame to the detector.
 * Only a Changed verdict outside quiet hours and past the hold gives a score back.
 */
#include "alerts/ChangeWatch.h"

#include "alerts/GreyFrame.h"

ChangeWatch::ChangeWatch(const AlertSettings& settings) { setSettings(settings); }

void ChangeWatch::setSettings(const AlertSettings& settings) {
  if (!settings.onChange) m_detector.reset();
  m_settings = settings;
  m_detector.setSensitivity(settings.sensitivity);
  m_detector.setRegion(settings.region);
}

bool ChangeWatch::readsBytes(const QImage& decoded) const {
  // A null image has width 0, so a picture not yet decoded takes the fromJpeg path.
  return m_settings.onChange && decoded.width() < GreyFrame::kWidth;
}

std::optional<double> ChangeWatch::picture(const QByteArray& encoded, const QDateTime& at,
                                           const QImage& decoded) {
  std::optional<GreyFrame> frame;
  if (readsBytes(decoded))
    frame = GreyFrame::fromJpeg(encoded);
  else if (m_settings.onChange && GreyFrame::looksWhole(encoded))
    frame = GreyFrame::fromImage(decoded);
  return judge(frame, at);
}

std::optional<double> ChangeWatch::judge(const std::optional<GreyFrame>& frame,
                                         const QDateTime& at) {
  m_last = {};
  if (!m_settings.onChange || !frame) return std::nullopt;
  m_last = m_detector.feed(*frame);
  if (m_last.verdict != ChangeDetector::Verdict::Changed) return std::nullopt;
  // Quiet hours and the hold still let the background learn, so the scene is
  // known when they end.
  if (m_settings.inQuietHours(at.toLocalTime().time())) return std::nullopt;
  // Only a returned alert moves m_lastAlert, so changes seen during the hold do not lengthen it.
  // With a hold of 60 s and an alert at 12:00:00, the next can come at 12:01:00.
  if (m_lastAlert.isValid() && at < m_lastAlert.addSecs(m_settings.holdSeconds))
    return std::nullopt;
  m_lastAlert = at;
  return m_last.score;
}
