/*
 * Splits a camera address into scheme, host, port, path and extra header, builds addresses back
 * from those parts, and resolves a Location value against the current address. Plain http is the
 * unmarked default: parsing drops it and schemePrefix() writes only https.
 */
#include "net/CamAddress.h"

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");

bool startsWithCi(const QString& text, const QString& prefix) {
  return text.startsWith(prefix, Qt::CaseInsensitive);
}

}  // namespace

QString CamAddress::schemePrefix() const { return tls ? kHttps : QString(); }

QString CamAddress::historyAddress() const { return schemePrefix() + host + path; }

QString CamAddress::eventAddress() const { return (tls ? kHttps : kHttp) + host + path; }

// Zero stands for no usable port: " 8080 " gives 8080, while "70000", "abc" and an empty text give
// 0.
quint16 CamAddress::port() const {
  bool ok = false;
  const int value = portText.trimmed().toInt(&ok);
  return ok && value >= 1 && value <= 65535 ? quint16(value) : 0;
}

CamAddress CamAddress::parse(const QString& urlField) {
  CamAddress a;
  QString address = urlField;
  // The extra header follows the first U+0001 character. It is cut off before the rest is split,
  // so its own slashes and colons are not taken for the address's.
  const qsizetype mark = address.indexOf(QChar(1));
  if (mark >= 0) {
    a.extraHeader = address.mid(mark + 1);
    address.truncate(mark);
  }
  if (camaddress::isHttps(address)) {
    a.tls = true;
    address.remove(0, kHttps.size());
  } else if (startsWithCi(address, kHttp)) {
    address.remove(0, kHttp.size());
  }
  const qsizetype slash = address.indexOf(QLatin1Char('/'));
  a.hostPart = slash < 0 ? address : address.left(slash);
  if (slash >= 0) a.path = address.mid(slash);

  // A bracketed IPv6 literal keeps its colons.
  qsizetype colon = -1;
  if (a.hostPart.startsWith(QLatin1Char('['))) {
    const qsizetype close = a.hostPart.indexOf(QLatin1Char(']'));
    // Only a colon right after the bracket starts a port: in "[::1]:8080" the bracket closes at 4,
    // so the colon is at 5 and the host is "[::1]".
    if (close >= 0 && close + 1 < a.hostPart.size() && a.hostPart[close + 1] == QLatin1Char(':'))
      colon = close + 1;
  } else {
    colon = a.hostPart.indexOf(QLatin1Char(':'));
  }
  if (colon >= 0) {
    a.host = a.hostPart.left(colon);
    a.portText = a.hostPart.mid(colon + 1);
  } else {
    a.host = a.hostPart;
    // The default applies only without a colon; "cam:" leaves the port text empty, and port() then
    // gives 0.
    a.portText = a.tls ? QStringLiteral("443") : QStringLiteral("80");
  }
  return a;
}

namespace camaddress {

QString normalizeUrl(const QString& value) {
  // An https prefix stays, since without it the address would mean plain http.
  return startsWithCi(value, kHttp) ? value.mid(kHttp.size()) : value;
}

bool isHttps(const QString& text) { return startsWithCi(text, kHttps); }

QString withScheme(const QString& address) {
  if (isHttps(address) || startsWithCi(address, kHttp)) return address;
  return kHttp + address;
}

QString resolveLocation(const QString& location, const CamAddress& current) {
  const QString loc = location.trimmed();
  QString rest;
  QString prefix;
  if (isHttps(loc)) {
    rest = loc.mid(kHttps.size());
    prefix = kHttps;
  } else if (startsWithCi(loc, kHttp)) {
    rest = loc.mid(kHttp.size());
  } else if (loc.startsWith(QLatin1String("//"))) {
    rest = loc.mid(2);
    // A "//host/path" location names a new host but keeps the current scheme.
    prefix = current.schemePrefix();
  } else if (loc.startsWith(QLatin1Char('/'))) {
    // hostPart still carries the port: "/b" on "cam:8080" gives "cam:8080/b".
    return current.schemePrefix() + current.hostPart + loc;
  } else {
    // Relative paths such as "b.jpg" and other schemes are not resolved; the empty result says so.
    return {};
  }
  if (rest.isEmpty() || rest.startsWith(QLatin1Char('/'))) return {};
  return prefix + rest;
}

QString imageExtension(const QString& path) {
  const QString last = path.right(3);
  for (const char* known : {"bmp", "gif", "jpg"}) {
    // Returned as written, so "A.JPG" gives "JPG"; "a.jpeg" ends in "peg" and falls through to
    // "jpg".
    if (last.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) return last;
  }
  return QStringLiteral("jpg");
}

}  // namespace camaddress
