/*
 * Builds replies as bytes: the cams' fields are encoded and joined into one body, and http() puts
 * the status line and headers in front. The one-line texts go through http() too, so every reply
 * gets its length and closing header there.
 */
#include "server/Reply.h"

#include "common/Cp1252.h"

namespace reply {
namespace {

constexpr char kSep = char(0xFF);

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

void appendField(QByteArray& out, const QString& text) {
  for (const QChar c : text) {
    const char b = cp1252::encodeChar(c);
    // A separator inside a field would shift every later field.
    out += b == kSep ? 'y' : b;
  }
}

}  // namespace

QByteArray camsBody(const CamRecords& cams) {
  if (cams.isEmpty()) return QByteArray(kNoResult);
  QByteArray out;
  qsizetype size = 0;
  // One byte per character plus three separators per cam, one more than needed: two cams have five
  // separators and reserve six.
  for (const CamRecord& c : cams) size += c.category.size() + c.name.size() + c.url.size() + 3;
  out.reserve(size);
  for (const CamRecord& c : cams) {
    // Even a first cam with three empty fields leaves its two inner separators in out, so the next
    // cam still gets its separator.
    if (!out.isEmpty()) out += kSep;
    appendField(out, c.category);
    out += kSep;
    appendField(out, c.name);
    out += kSep;
    appendField(out, c.url);
  }
  return out;
}

QByteArray http(int status, QByteArrayView body, QByteArrayView contentType) {
  QByteArray out = "HTTP/1.0 " + QByteArray::number(status) + ' ' + reason(status) +
                   "\r\nContent-Type: " + contentType.toByteArray() +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n";
  out.append(body.data(), body.size());
  return out;
}

QByteArray text(int status, QByteArrayView line) {
  // The line end is part of the body and counts in Content-Length.
  return http(status, line.toByteArray() + "\r\n");
}

}  // namespace reply
