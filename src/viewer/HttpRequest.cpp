/*
 * Builds the request as one string, line by line, and encodes it to bytes in a single step at the
 * end.
 */
#include "viewer/HttpRequest.h"

#include "common/Cp1252.h"

QByteArray BuildRequest(const QString& requestLine, const QString& host,
                        const QString& lastModified, bool newOnly, const QString& extraHeader) {
  const QString crlf = QStringLiteral("\r\n");
  QString r = requestLine + QStringLiteral(" HTTP/1.0") + crlf;
  if (!lastModified.isEmpty() && newOnly)
    r += QStringLiteral("if-Modified-Since: ") + lastModified + crlf;
  r += QStringLiteral("Connection: Keep-Alive") + crlf;
  r += QStringLiteral("User-Agent: Default") + crlf;
  r += QStringLiteral("Host: ") + host + crlf;
  r += QStringLiteral("Accept: */*") + crlf;
  r += QStringLiteral("Accept-Language: en") + crlf;
  if (!extraHeader.isEmpty()) r += extraHeader + crlf;
  // The empty line ends the headers; without it a server would keep waiting for more of them.
  r += crlf;
  return cp1252::encode(r);
}
