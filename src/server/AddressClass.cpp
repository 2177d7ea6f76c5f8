/*
 * Sorts IP addresses into kinds by range, and turns host text that is itself an address into a
 * QHostAddress. classify() splits by protocol, and the IPv6 side hands forms that embed an IPv4
 * address to the IPv4 table, so the inner address is what gets judged. parseLiteral() takes text
 * with a colon as IPv6 and gives the rest to an inet_aton-style parser that also knows octal, hex
 * and shortened forms. Nothing is looked up: a host name gives nullopt.
 */
#include "server/AddressClass.h"

#include <QStringList>

namespace addressclass {
namespace {

bool inV4(quint32 a, quint32 net, int bits) {
  const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
  return (a & mask) == (net & mask);
}

constexpr quint32 v4(int a, int b, int c, int d) {
  return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}

Kind classifyV4(quint32 a) {
  if (a == 0) return Kind::Unspecified;
  if (inV4(a, v4(127, 0, 0, 0), 8)) return Kind::Loopback;
  if (inV4(a, v4(10, 0, 0, 0), 8) || inV4(a, v4(172, 16, 0, 0), 12) ||
      inV4(a, v4(192, 168, 0, 0), 16) || inV4(a, v4(100, 64, 0, 0), 10))
    return Kind::Private;
  if (inV4(a, v4(169, 254, 0, 0), 16)) return Kind::LinkLocal;
  if (inV4(a, v4(224, 0, 0, 0), 4)) return Kind::Multicast;
  static const struct {
    quint32 net;
    int bits;
  } reserved[] = {
      {v4(0, 0, 0, 0), 8},      {v4(192, 0, 0, 0), 24},  {v4(192, 0, 2, 0), 24},
      {v4(192, 88, 99, 0), 24}, {v4(198, 18, 0, 0), 15}, {v4(198, 51, 100, 0), 24},
      {v4(203, 0, 113, 0), 24}, {v4(240, 0, 0, 0), 4},
  };
  for (const auto& r : reserved)
    if (inV4(a, r.net, r.bits)) return Kind::Reserved;
  return Kind::Public;
}

quint32 v4At(const Q_IPV6ADDR& b, int at) {
  return quint32(b[at]) << 24 | quint32(b[at + 1]) << 16 | quint32(b[at + 2]) << 8 |
         quint32(b[at + 3]);
}

bool zeros(const Q_IPV6ADDR& b, int from, int to) {
  for (int i = from; i < to; ++i)
    if (b[i] != 0) return false;
  return true;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): flat table of address ranges
Kind classifyV6(const Q_IPV6ADDR& b) {
  if (zeros(b, 0, 15))
    return b[15] == 0 ? Kind::Unspecified : b[15] == 1 ? Kind::Loopback : Kind::Reserved;
  if (zeros(b, 0, 10) && b[10] == 0xFF && b[11] == 0xFF) return classifyV4(v4At(b, 12));
  if (zeros(b, 0, 12)) {  // IPv4-compatible, long deprecated
    const Kind inner = classifyV4(v4At(b, 12));
    return inner == Kind::Public ? Kind::Reserved : inner;
  }
  // NAT64 (64:ff9b::/96) and 6to4 (2002::/16) lead to an IPv4 address.
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && zeros(b, 4, 12))
    return classifyV4(v4At(b, 12));
  if (b[0] == 0x20 && b[1] == 0x02) return classifyV4(v4At(b, 2));
  if (b[0] == 0xFF) return Kind::Multicast;
  if ((b[0] & 0xFE) == 0xFC) return Kind::UniqueLocal;
  // The mask keeps the top two bits of the second byte, so fe80 to febf match here and fec0 to
  // feff on the next line.
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return Kind::LinkLocal;
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return Kind::UniqueLocal;  // former site-local
  // Global unicast is 2000::/3; within it Teredo, ORCHID and documentation
  // are not places a cam lives.
  if ((b[0] & 0xE0) != 0x20) return Kind::Reserved;
  if (b[0] == 0x20 && b[1] == 0x01) {
    if (b[2] == 0x00 && b[3] == 0x00) return Kind::Reserved;           // Teredo
    if (b[2] == 0x0D && b[3] == 0xB8) return Kind::Reserved;           // documentation
    if (b[2] == 0x00 && (b[3] & 0xF0) == 0x10) return Kind::Reserved;  // ORCHID
    if (b[2] == 0x00 && (b[3] & 0xF0) == 0x20) return Kind::Reserved;  // ORCHIDv2
  }
  // 3fff::/20, also set aside for documentation; the low four bits of the third byte are free.
  if (b[0] == 0x3F && b[1] == 0xFF && (b[2] & 0xF0) == 0x00) return Kind::Reserved;
  return Kind::Public;
}

// One part of a dotted IPv4 address as inet_aton reads it.
std::optional<quint64> part(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  int base = 10;
  QString digits = text;
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    digits = text.mid(2);
    if (digits.isEmpty()) return 0;  // "0x" alone is zero to inet_aton
  } else if (text.size() > 1 && text.startsWith(QLatin1Char('0'))) {
    // A leading zero means octal: 010 is 8, and 08 is refused because 8 is no octal digit.
    base = 8;
    digits = text.mid(1);
  }
  if (digits.size() > 16) return std::nullopt;
  bool ok = false;
  const quint64 v = digits.toULongLong(&ok, base);
  // toULongLong() accepts a sign, so +1 has to be turned away separately.
  if (!ok || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
    return std::nullopt;
  return v;
}

std::optional<quint32> parseV4(const QString& host) {
  QStringList parts = host.split(QLatin1Char('.'));
  // A resolver takes one trailing dot.
  if (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();
  if (parts.isEmpty() || parts.size() > 4) return std::nullopt;
  quint64 values[4] = {};
  for (int i = 0; i < parts.size(); ++i) {
    const auto v = part(parts[i]);
    if (!v) return std::nullopt;
    values[i] = *v;
  }
  // Four parts leave 8 bits for the last, two leave 24 and one has all 32, so 127.1 and 2130706433
  // both mean 127.0.0.1.
  const int n = int(parts.size());
  // The last part fills the bytes the others leave.
  const int lastBits = 8 * (5 - n);
  for (int i = 0; i < n - 1; ++i)
    if (values[i] > 255) return std::nullopt;
  // Worked out in 64 bits, since the limit for a single part, 1 << 32, does not fit in a quint32.
  if (lastBits < 64 && values[n - 1] >= (quint64(1) << lastBits)) return std::nullopt;
  quint32 a = 0;
  for (int i = 0; i < n - 1; ++i) a |= quint32(values[i]) << (24 - 8 * i);
  return a | quint32(values[n - 1]);
}

}  // namespace

Kind classify(const QHostAddress& address) {
  if (address.protocol() == QAbstractSocket::IPv4Protocol)
    return classifyV4(address.toIPv4Address());
  if (address.protocol() == QAbstractSocket::IPv6Protocol)
    return classifyV6(address.toIPv6Address());
  // An address of neither protocol, such as a null one, lands here and so never counts as public.
  return Kind::Reserved;
}

std::optional<QHostAddress> parseLiteral(const QString& hostText) {
  QString host = hostText;
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    host = host.mid(1, host.size() - 2);
  if (host.contains(QLatin1Char(':'))) {
    // A zone ("%eth0") names an interface of this machine.
    const QString bare = host.section(QLatin1Char('%'), 0, 0);
    QHostAddress a;
    if (a.setAddress(bare) && a.protocol() == QAbstractSocket::IPv6Protocol) return a;
    return std::nullopt;
  }
  if (const auto v = parseV4(host)) return QHostAddress(*v);
  return std::nullopt;
}

QString name(Kind kind) {
  switch (kind) {
    case Kind::Public:
      return QStringLiteral("public");
    case Kind::Loopback:
      return QStringLiteral("loopback");
    case Kind::Private:
      return QStringLiteral("private");
    case Kind::LinkLocal:
      return QStringLiteral("link-local");
    case Kind::UniqueLocal:
      return QStringLiteral("unique-local");
    case Kind::Multicast:
      return QStringLiteral("multicast");
    case Kind::Unspecified:
      return QStringLiteral("unspecified");
    case Kind::Reserved:
      return QStringLiteral("reserved");
  }
  // Reached only by a value outside the enumerators; with no default case, a compiler can warn
  // when a new kind is left out above.
  return QString();
}

}  // namespace addressclass
