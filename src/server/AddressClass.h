#pragma once

#include <QHostAddress>
#include <QString>
#include <optional>

// Which part of the address space an address lies in, so that the picture
// check never reaches the operator's own machine or network.
namespace addressclass {

enum class Kind {
  Public,
  Loopback,
  Private,  // RFC 1918 and shared address space
  LinkLocal,
  UniqueLocal,
  Multicast,
  Unspecified,
  Reserved,  // documentation, benchmarking, future use, broadcast, transition
};

// IPv4-mapped, IPv4-compatible, NAT64 and 6to4 addresses are judged by the
// IPv4 address inside them.
Kind classify(const QHostAddress& address);
inline bool isPublic(const QHostAddress& address) { return classify(address) == Kind::Public; }

// A host written as an address in any spelling a resolver accepts: dotted
// with one to four parts in decimal, octal ("0177") or hex ("0x7f"), a bare
// number ("2130706433"), or IPv6 with or without brackets. Nothing for a name.
std::optional<QHostAddress> parseLiteral(const QString& host);

// "loopback", "private", ...: for the log.
QString name(Kind kind);

}  // namespace addressclass
