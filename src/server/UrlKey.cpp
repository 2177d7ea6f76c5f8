/*
 * Reduces addresses to comparable text: of() cuts a URL field into scheme, user, host, port and
 * path and joins them again in one spelling, and network() blanks the host part of an IP address.
 */
#include "server/UrlKey.h"

#include <QHostAddress>

namespace urlkey {

QString of(const QString& urlField) {
  // Whatever follows char 1 is set aside before parsing and put back unchanged at the end, so it
  // counts in the comparison.
  const qsizetype extra = urlField.indexOf(QChar(1));
  const QStringView address = QStringView(urlField).left(extra < 0 ? urlField.size() : extra);
  const QStringView tail = QStringView(urlField).mid(address.size());
  QString scheme = QStringLiteral("http");
  QStringView rest = address;
  const qsizetype sep = address.indexOf(QLatin1String("://"));
  const qsizetype firstSlash = address.indexOf(QLatin1Char('/'));
  if (sep > 0 && (firstSlash < 0 || sep < firstSlash)) {
    scheme = address.left(sep).toString().toLower();
    rest = address.mid(sep + 3);
  }
  qsizetype end = rest.size();
  for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')})
    if (const qsizetype at = rest.indexOf(c); at >= 0 && at < end) end = at;
  const QStringView authority = rest.left(end);
  QStringView path = rest.mid(end);
  const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
  // Keeps its '@' and its case, since user names and passwords may be case-sensitive.
  const QStringView user = at < 0 ? QStringView() : authority.left(at + 1);
  QStringView hostPort = authority.mid(at + 1);
  // The port follows the last colon outside an IPv6 literal's brackets.
  const qsizetype close = hostPort.lastIndexOf(QLatin1Char(']'));
  const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
  QStringView host = hostPort;
  QStringView port;
  // In "[::1]" the last colon lies before the bracket, so there is no port; in "[::1]:8080" it
  // lies after.
  if (colon >= 0 && colon > close) {
    host = hostPort.left(colon);
    port = hostPort.mid(colon + 1);
  }
  const bool defaultPort = port.isEmpty() ||
                           (scheme == QLatin1String("http") && port == QLatin1String("80")) ||
                           (scheme == QLatin1String("https") && port == QLatin1String("443"));
  QString key = scheme + QLatin1String("://");
  key += user;
  key += host.toString().toLower();
  if (!defaultPort) {
    key += QLatin1Char(':');
    key += port;
  }
  if (!path.startsWith(QLatin1Char('/'))) key += QLatin1Char('/');
  key += path;
  key += tail;
  return key;
}

QString network(const QString& address) {
  QHostAddress a;
  // Text that is no IP address stands for itself, so it still has an allowance of its own.
  if (!a.setAddress(address)) return address;
  bool mapped = false;
  const quint32 v4 = a.toIPv4Address(&mapped);
  // An IPv4 address in IPv6-mapped form shares the /24 of its plain form.
  if (mapped || a.protocol() == QAbstractSocket::IPv4Protocol)
    return QHostAddress(v4 & 0xFFFFFF00u).toString() + QLatin1String("/24");
  Q_IPV6ADDR bytes = a.toIPv6Address();
  for (int i = 8; i < 16; ++i) bytes[i] = 0;
  return QHostAddress(bytes).toString() + QLatin1String("/64");
}

}  // namespace urlkey
