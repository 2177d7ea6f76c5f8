#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The GET request a cam server is sent, as Windows-1252 bytes. The if-Modified-Since
// line goes out only with a stored date and "New Images Only" on; the extra header
// text is the user's own and is sent unchanged as the last header.
QByteArray BuildRequest(const QString& requestLine, const QString& host,
                        const QString& lastModified = QString(), bool newOnly = true,
                        const QString& extraHeader = QString());

namespace httprequest {

// The page fetcher's request: the cam request's lines with a Referer line and
// without date and extra header.
QByteArray pageRequest(const QString& path, const QString& hostLine);

// The path as the request line carries it: a space becomes "%20" and every
// character outside printable ASCII its UTF-8 bytes, percent-encoded. An
// existing "%XX" is kept, so an encoded path goes out as it stands.
QString encodePath(const QString& path);

// True when a value taken from a reply may go back out in a request: it
// holds no byte below 0x20 (CR, LF, the extra-header mark 1, ...) and no 0x7F.
bool isSafeValue(const QByteArray& value);
bool isSafeValue(const QString& value);

}  // namespace httprequest
