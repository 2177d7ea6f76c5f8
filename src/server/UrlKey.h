#pragma once

#include <QString>

// What the duplicate check compares: "host/a.jpg", "http://host/a.jpg" and
// "HTTP://HOST:80/a.jpg" are one cam. A missing scheme means http, scheme and
// host are lower-cased and the scheme's default port is dropped; the path,
// the query and any extra header stay as they are.
namespace urlkey {

QString of(const QString& urlField);

// The sender's network for the hourly allowance: the /24 of an IPv4
// address, the /64 of an IPv6 one.
QString network(const QString& address);

}  // namespace urlkey
