#pragma once

#include <QString>

// Why a fetch, or the stream or picture it brought, came to nothing. The kind
// is what programs act on; the detail carries what only a person reads (the
// socket layer's wording, a scheme's name).
struct FetchError {
  enum class Kind {
    TimedOut,
    NotFound,  // a status other than 200, 302 or 304; a redirect to nowhere
    LoginRefused,
    LoginNotSupported,  // a challenge of no scheme the fetch speaks
    BadReply,           // a reply that breaks HTTP's framing or its bounds
    PictureIncomplete,  // the connection ended before the body did
    PictureTooLarge,
    TooManyRedirects,
    BadRedirect,        // a Location holding control bytes
    ConnectionRefused,  // detail: the socket layer's description
    HostNotFound,       // detail: the socket layer's description
    SocketError,        // detail: the socket layer's description
    TlsNotAvailable,
    NoHostName,
    InvalidPort,
    UnsupportedScheme,  // detail: the scheme's name as shown, "RTSP"
    AddressRefused,     // the address policy allowed none of the host's addresses
    NotAPicture,        // the body or a stream's part does not decode
    StreamEnded,        // a live stream the server closed
  };

  Kind kind = Kind::SocketError;
  QString detail;

  // The address could not be tried at all: no request went out.
  bool beforeStart() const;

  friend bool operator==(const FetchError&, const FetchError&) = default;
};

// The error in a few words: "Timed out", "Invalid port number", or for a
// socket error the socket layer's own description.
QString fetchErrorText(const FetchError& error);
// The viewer's status line for the error: "  Error: Timed out.", or for a
// socket error the socket layer's own description after two spaces.
QString fetchErrorStatusText(const FetchError& error);
// The text the viewer's Error event carries: "Timed out"; empty for an error
// before the fetch started, which raises no event.
QString fetchErrorEventText(const FetchError& error);
