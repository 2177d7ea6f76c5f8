/*
 * Turns a fetch error into the wordings the viewer needs, all drawn from the table in textsOf().
 * fetchErrorText() gives the bare words, fetchErrorStatusText() dresses them for the status line,
 * and fetchErrorEventText() passes them on unless beforeStart() says the fetch never got under
 * way. For the socket kinds the table has no words, and the error's detail is shown instead.
 */
#include "net/FetchError.h"

namespace {

using Kind = FetchError::Kind;

struct Texts {
  const char* words;  // null: the detail alone
  bool sentence;      // the status line ends it with "."
  bool event;         // the fetch was under way, so an Error event says it
};

// The one table of what the viewer shows for each kind.
Texts textsOf(Kind kind) {
  // There is no default case, so a compiler that checks enum switches can point out a new kind
  // without a row here.
  switch (kind) {
    case Kind::TimedOut:
      return {"Timed out", true, true};
    case Kind::NotFound:
      return {"File not found", true, true};
    case Kind::LoginRefused:
      return {"Login refused", true, true};
    case Kind::LoginNotSupported:
      return {"Login not supported", true, true};
    case Kind::BadReply:
      return {"Bad reply", true, true};
    case Kind::PictureIncomplete:
      return {"Picture incomplete", true, true};
    case Kind::PictureTooLarge:
      return {"Picture too large", true, true};
    case Kind::TooManyRedirects:
      return {"Too many redirects", true, true};
    case Kind::BadRedirect:
      return {"Bad redirect", true, true};
    case Kind::ConnectionRefused:
    case Kind::HostNotFound:
    case Kind::SocketError:
      return {nullptr, false, true};
    case Kind::TlsNotAvailable:
      return {"TLS is not available", false, false};
    case Kind::NoHostName:
      return {"No host name", false, false};
    case Kind::InvalidPort:
      return {"Invalid port number", false, false};
    case Kind::UnsupportedScheme:
      return {" is not supported", true, false};
    case Kind::AddressRefused:
      return {"Address refused", true, true};
    case Kind::NotAPicture:
      return {"Not a picture", true, true};
    case Kind::StreamEnded:
      return {"Stream ended", true, true};
  }
  // Reached just for a value outside the enum, which is then shown like a socket error.
  return {nullptr, false, true};
}

}  // namespace

// True for a missing TLS layer, a missing host name, an invalid port and an unsupported scheme.
bool FetchError::beforeStart() const { return !textsOf(kind).event; }

QString fetchErrorText(const FetchError& error) {
  const Texts texts = textsOf(error.kind);
  if (!texts.words) return error.detail;
  // A scheme's name leads its sentence.
  if (error.kind == Kind::UnsupportedScheme) return error.detail + QLatin1String(texts.words);
  return QString::fromLatin1(texts.words);
}

QString fetchErrorStatusText(const FetchError& error) {
  const Texts texts = textsOf(error.kind);
  if (!texts.words) return QStringLiteral("  ") + error.detail;
  // UnsupportedScheme with the detail "RTSP" gives "  Error: RTSP is not supported.", while
  // InvalidPort gives "  Error: Invalid port number" without a full stop.
  return QStringLiteral("  Error: ") + fetchErrorText(error) +
         (texts.sentence ? QStringLiteral(".") : QString());
}

QString fetchErrorEventText(const FetchError& error) {
  return error.beforeStart() ? QString() : fetchErrorText(error);
}
