#pragma once

#include <QString>

// One fetch target taken from a URL field: "[https://]host[:port][/path][\x01extra header]".
struct CamAddress {
  // RTSP is told apart here, so it never reads as a host named "rtsp".
  enum class Scheme { Http, Https, Rtsp, Rtsps };
  Scheme scheme = Scheme::Http;
  bool tls = false;  // the field began with "https://" or "rtsps://"
  // Any "user@" as written, then the host with any ":port", as shown while
  // connecting; a password is never part of it.
  QString hostPart;
  QString host;      // host alone (sent as "Host: ")
  QString portText;  // text after the host's ":", or the scheme's default
  QString path = QStringLiteral("/");
  QString extraHeader;  // text after the character 1, sent unchanged
  QString userPrefix;   // "user@" as written, or empty
  QString user;         // percent-decoded
  QString password;     // from "user:password@"; hasPassword tells an empty one from none
  bool hasPassword = false;

  // The scheme prefix of history addresses and events: "https://" for TLS, else "".
  QString schemePrefix() const;
  // schemePrefix() + any "user@" + host + path: the address a picture is stored under.
  QString historyAddress() const;
  // The address shown to hosts: always with a scheme, and with ":port" when
  // the port is not the scheme's default, so it fetches the same cam again.
  QString eventAddress() const;
  bool isRtsp() const { return scheme == Scheme::Rtsp || scheme == Scheme::Rtsps; }
  // The port as a number, or 0 when the text is not a port from 1 to 65535.
  quint16 port() const;

  static CamAddress parse(const QString& urlField);
};

namespace camaddress {

// What the Url property stores: a leading "http://" (any case) is dropped,
// "https://" and everything else kept.
QString normalizeUrl(const QString& value);

// True when the text begins with "https://" in any case.
bool isHttps(const QString& text);

// The event address for a stored history address: "http://" is put in front
// only when the address has no scheme of its own.
QString withScheme(const QString& address);

// A redirect's Location resolved against the current target as a reference
// of RFC 3986 ("other.jpg", "../b/c.jpg", "/d", "//host/e", "http://..."), as
// a new URL field with no extra header; empty for another scheme or no host.
QString resolveLocation(const QString& location, const CamAddress& current);

// The path with its "." and ".." segments taken out (RFC 3986, 5.2.4); a
// query stays as it is.
QString removeDotSegments(const QString& path);

// "bmp", "gif" or "jpg" with the letters as in the path; "jpg" otherwise.
QString imageExtension(const QString& path);

}  // namespace camaddress
