#pragma once

#include <QString>

// One fetch target taken from a URL field: "[https://]host[:port][/path][\x01extra header]".
struct CamAddress {
  bool tls = false;  // the field began with "https://"
  QString hostPart;  // host with any ":port", as shown while connecting
  QString host;      // host alone (sent as "Host: ")
  QString portText;  // text after the host's ":", or the scheme's default
  QString path = QStringLiteral("/");
  QString extraHeader;  // text after the character 1, sent unchanged

  // The scheme prefix of history addresses and events: "https://" for TLS, else "".
  QString schemePrefix() const;
  // schemePrefix() + host + path: the address a picture is stored under.
  QString historyAddress() const;
  // The address shown to hosts: always with a scheme.
  QString eventAddress() const;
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

// A redirect's Location resolved against the current target, as a new URL
// field (no extra header); empty when it is neither an absolute http(s) address
// nor a path beginning with "/".
QString resolveLocation(const QString& location, const CamAddress& current);

// "bmp", "gif" or "jpg" with the letters as in the path; "jpg" otherwise.
QString imageExtension(const QString& path);

}  // namespace camaddress
