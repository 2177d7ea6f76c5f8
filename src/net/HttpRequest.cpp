/*
 * Puts together the text of a GET request and encodes it to Windows-1252 bytes as the last step.
 * Both builders share commonLines() and close the head with an empty line. BuildRequest() takes
 * its request line as given, while pageRequest() passes the path through encodePath() first.
 */
#include "net/HttpRequest.h"

#include "common/Cp1252.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString commonLines(const QString& host) {
  return QStringLiteral("Connection: Keep-Alive\r\nUser-Agent: Default\r\nHost: ") + host + kCrLf +
         QStringLiteral("Accept: */*\r\nAccept-Language: en\r\n");
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

QByteArray BuildRequest(const QString& requestLine, const QString& host,
                        const QString& lastModified, bool newOnly, const QString& extraHeader) {
  QString r = requestLine + QStringLiteral(" HTTP/1.0") + kCrLf;
  // A date with a control character costs only this line; the request still goes out, without the
  // condition.
  if (!lastModified.isEmpty() && newOnly && httprequest::isSafeValue(lastModified))
    r += QStringLiteral("if-Modified-Since: ") + lastModified + kCrLf;
  r += commonLines(host);
  if (!extraHeader.isEmpty()) r += extraHeader + kCrLf;
  r += kCrLf;
  return cp1252::encode(r);
}

namespace httprequest {

QByteArray pageRequest(const QString& path, const QString& hostLine) {
  QString r = QStringLiteral("GET ") + encodePath(path) + QStringLiteral(" HTTP/1.0") + kCrLf;
  r += QStringLiteral("Referer: HTTP ActiveX Control") + kCrLf;
  // commonLines() ends its last line itself, so this break makes the empty line.
  r += commonLines(hostLine) + kCrLf;
  return cp1252::encode(r);
}

QString encodePath(const QString& path) {
  static const char kDigits[] = "0123456789ABCDEF";
  const QByteArray utf8 = path.toUtf8();
  QByteArray out;
  out.reserve(utf8.size());
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8.at(i));
    // A "%" stays only before two hex digits: "a%20b" is unchanged, "50%" becomes "50%25".
    const bool escape =
        c == '%' ? !(i + 2 < utf8.size() && isHex(utf8.at(i + 1)) && isHex(utf8.at(i + 2)))
                 : c <= 0x20 || c >= 0x7F;
    if (escape) {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += char(c);
    }
  }
  return QString::fromLatin1(out);
}

bool isSafeValue(const QByteArray& value) {
  for (const char ch : value) {
    // Where char is signed, 0xE9 would be negative and fail the test below without this cast.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool isSafeValue(const QString& value) {
  for (const QChar ch : value) {
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) return false;
  }
  return true;
}

}  // namespace httprequest
