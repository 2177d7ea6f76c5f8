#pragma once

#include <QString>
#include <optional>

// "user:password@" or "user@" before the host of a URL field, as URLs carry
// them. A password never leaves this program in a stored or shown text: every
// writer keeps "user@host" only.
namespace userinfo {

struct Parts {
  QString userText;  // as written, without ":password@"
  QString user;      // percent-decoded
  QString password;  // percent-decoded
  bool hasUser = false;
  bool hasPassword = false;
  QString bare;  // the URL field with no user information at all
};

// Splits the user information off "[scheme://][user[:password]@]host...[\x01extra]".
// The host part ends at the first "/" or character 1; its last "@" ends the
// user information, so a password may hold "@" even without "%40".
Parts split(const QString& urlField);

// The URL field with the password taken out and "user@" kept.
QString redact(const QString& urlField);

// The URL field with "user@" put before the host (replacing any user
// information it had); no "user@" for an empty user.
QString withUser(const QString& urlField, const QString& user);

// Splits "host[:port]" at the colon before the port; a bracketed IPv6
// literal keeps its colons. `portText` stays empty without a port.
void splitHostPort(const QString& hostPart, QString* host, QString* portText);

// What a password is filed under: scheme, user, host and port.
struct Key {
  bool tls = false;
  QString user;
  QString host;  // lower case
  quint16 port = 0;
  QString scheme;  // "rtsp" or "rtsps" for a stream; empty: http or https by tls
  // "http://user@host:port", the name of the secret; it holds no password.
  QString id() const;
  bool operator==(const Key&) const = default;
};

// The key of a URL field's user and address; nothing without a user.
std::optional<Key> keyOf(const QString& urlField);

}  // namespace userinfo
