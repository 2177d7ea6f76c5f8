#include "alerts/ChangeWatch.h"

#include "alerts/GreyFrame.h"

ChangeWatch::ChangeWatch(const AlertSettings& settings) { setSettings(settings); }

void ChangeWatch::setSettings(const AlertSettings& settings) {
  if (!settings.onChange) m_detector.reset();
  m_settings = settings;
  m_detector.setSensitivity(settings.sensitivity);
  m_detector.setRegion(settings.region);
}

std::optional<double> ChangeWatch::picture(const QByteArray& encoded, const QDateTime& at,
                                           const QImage& decoded) {
  m_last = {};
  if (!m_settings.onChange) return std::nullopt;
  std::optional<GreyFrame> frame;
  if (decoded.width() >= GreyFrame::kWidth) {
    if (GreyFrame::looksWhole(encoded)) frame = GreyFrame::fromImage(decoded);
  } else {
    frame = GreyFrame::fromJpeg(encoded);
  }
  if (!frame) return std::nullopt;
  m_last = m_detector.feed(*frame);
  if (m_last.verdict != ChangeDetector::Verdict::Changed) return std::nullopt;
  // Quiet hours and the hold still let the background learn, so the scene is
  // known when they end.
  if (m_settings.inQuietHours(at.toLocalTime().time())) return std::nullopt;
  if (m_lastAlert.isValid() && at < m_lastAlert.addSecs(m_settings.holdSeconds))
    return std::nullopt;
  m_lastAlert = at;
  return m_last.score;
}
