#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <optional>

#include "alerts/AlertSettings.h"
#include "alerts/ChangeDetector.h"
#include "alerts/GreyFrame.h"

// Change alerts of one cam: the detector, quiet hours and the hold after an
// alert. Times come from the caller, so it runs the same under a test's clock.
class ChangeWatch {
 public:
  explicit ChangeWatch(const AlertSettings& settings = {});

  // Takes new settings; a changed region or sensitivity keeps the background.
  void setSettings(const AlertSettings& settings);
  void setMask(const QImage& mask) { m_detector.setMask(mask); }

  // The score when this picture raises a change alert. Pictures detection
  // cannot use, and every picture while change alerts are off, give nothing.
  // decoded: the picture as the feed decoded it, when it has; used instead of
  // decoding again when it is wide enough.
  std::optional<double> picture(const QByteArray& encoded, const QDateTime& at,
                                const QImage& decoded = {});
  // Whether picture() would decode the bytes again: change alerts are on and
  // the decoded picture is too narrow to sample.
  bool readsBytes(const QImage& decoded) const;
  // As picture(), for a frame made elsewhere (GreyFrame::fromJpeg off this
  // thread); nothing means the bytes were no picture detection can use.
  std::optional<double> judge(const std::optional<GreyFrame>& frame, const QDateTime& at);

  // The last picture's result, for the bench and the tests.
  ChangeDetector::Result lastResult() const { return m_last; }

 private:
  AlertSettings m_settings;
  ChangeDetector m_detector;
  ChangeDetector::Result m_last;
  QDateTime m_lastAlert;
};
