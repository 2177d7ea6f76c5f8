#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// One line per request on stderr (the journal under systemd):
// time, client, "request line", status, bytes, microseconds.
namespace accesslog {

// The client a request counts for: the address the trusted proxy names in
// X-Real-IP when that parses as an address, else the peer itself.
QString client(const QString& peer, QByteArrayView realIp, const QString& trustedProxy);

// The request line as it can stand in the log: at most 256 bytes, anything
// but printable ASCII written as \xHH.
QByteArray requestLine(QByteArrayView received);

// The status of a whole reply ("HTTP/1.0 200 ..."); 0 when it has none.
int status(QByteArrayView reply);

QByteArray format(qint64 unixMs, const QString& client, QByteArrayView line, int status,
                  qint64 bytes, qint64 micros);
// Written with one call, so lines from several threads never mix.
void write(const QString& client, QByteArrayView line, int status, qint64 bytes, qint64 micros);

}  // namespace accesslog
