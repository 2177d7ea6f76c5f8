#pragma once

#include <QMetaType>
#include <QString>

namespace rtsp {

// Why a stream ended. None: closed on purpose, or still running.
enum class Failure {
  None,
  LoginRefused,
  TimedOut,
  StreamEnded,
  NotAPicture,      // no video, or a codec there is no decoder for
  PictureTooLarge,  // frames larger than any picture we hold
  NotFound,
  ConnectionRefused,
  BadAddress,
};

// What a failed stream ends with. detail: the codec's name for NotAPicture,
// the frame size for PictureTooLarge; never a password.
struct Ending {
  Failure failure = Failure::None;
  QString detail;
};

// The status line's text, two leading spaces included ("  Error: Timed out.").
QString statusText(Failure failure);
// The same as an Error event carries it ("Timed out"); empty for None.
QString eventText(Failure failure);

}  // namespace rtsp

Q_DECLARE_METATYPE(rtsp::Ending)
