/*
 * Words a stream's failure for people: eventText() gives the bare reason, and statusText() wraps
 * it for the status line.
 */
#include "rtsp/RtspFailure.h"

namespace rtsp {

QString eventText(Failure failure) {
  switch (failure) {
    case Failure::None:
      return {};
    case Failure::LoginRefused:
      return QStringLiteral("Login refused");
    case Failure::TimedOut:
      return QStringLiteral("Timed out");
    case Failure::StreamEnded:
      return QStringLiteral("Stream ended");
    case Failure::NotAPicture:
      return QStringLiteral("Not a picture");
    case Failure::PictureTooLarge:
      return QStringLiteral("Picture too large");
    case Failure::NotFound:
      return QStringLiteral("File not found");
    case Failure::ConnectionRefused:
      return QStringLiteral("Connection refused");
    case Failure::BadAddress:
      return QStringLiteral("Host not found");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

QString statusText(Failure failure) {
  // Returns early, as the wrapping would otherwise leave "  Error: ." around an empty reason.
  if (failure == Failure::None) return {};
  return QStringLiteral("  Error: ") + eventText(failure) + QLatin1Char('.');
}

}  // namespace rtsp
