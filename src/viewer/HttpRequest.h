#pragma once

#include <QByteArray>
#include <QString>

// The GET request a cam server is sent, as Windows-1252 bytes. The if-Modified-Since
// line goes out only with a stored date and "New Images Only" on; the extra header
// text is sent unchanged as the last header.
QByteArray BuildRequest(const QString& requestLine, const QString& host,
                        const QString& lastModified = QString(), bool newOnly = true,
                        const QString& extraHeader = QString());
