/*
 * Builds one text line per request and writes it to stderr. client() picks the address the request
 * counts for, requestLine() escapes what was received, and status() reads the code out of a reply.
 * format() copies the line as it comes, so its quoting holds only for text that went through
 * requestLine() first.
 */
#include "server/AccessLog.h"

#include <unistd.h>

#include <QDateTime>
#include <QHostAddress>
#include <ctime>

namespace accesslog {

QString client(const QString& peer, QByteArrayView realIp, const QString& trustedProxy) {
  if (trustedProxy.isEmpty() || peer != trustedProxy || realIp.isEmpty()) return peer;
  QHostAddress named;
  if (!named.setAddress(QString::fromLatin1(realIp))) return peer;
  // One spelling per address, so the hourly allowance cannot be dodged.
  bool mapped = false;
  const quint32 v4 = named.toIPv4Address(&mapped);
  return mapped ? QHostAddress(v4).toString() : named.toString();
}

QByteArray requestLine(QByteArrayView received) {
  static const char hex[] = "0123456789abcdef";
  QByteArray out;
  // The limit counts bytes read; with four characters per escaped byte the result can reach 1024.
  for (qsizetype i = 0; i < received.size() && i < 256; ++i) {
    const uchar c = uchar(received[i]);
    if (c == '\r' || c == '\n') break;
    // The quote and the backslash are escaped too, so the logged field ends only at its own quote.
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

int status(QByteArrayView reply) {
  if (reply.size() < 12 || !reply.startsWith("HTTP/")) return 0;
  const qsizetype space = reply.indexOf(' ');
  // Three characters must follow the space: in "HTTP/1.0 200" it is at 8, and 8 + 4 = 12 just
  // fits.
  if (space < 0 || space + 4 > reply.size()) return 0;
  bool ok = false;
  const int s = reply.sliced(space + 1, 3).toInt(&ok);
  return ok ? s : 0;
}

QByteArray format(qint64 unixMs, const QString& client, QByteArrayView line, int status,
                  qint64 bytes, qint64 micros) {
  const time_t secs = time_t(unixMs / 1000);
  tm utc{};
  gmtime_r(&secs, &utc);
  char when[96];
  std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                int(unixMs % 1000));
  QByteArray out;
  out.reserve(80 + line.size());
  out += when;
  out += ' ';
  out += client.toLatin1();
  out += " \"";
  out.append(line.data(), line.size());
  out += "\" ";
  out += status > 0 ? QByteArray::number(status) : QByteArray("-");
  out += ' ';
  out += QByteArray::number(bytes);
  out += ' ';
  out += QByteArray::number(micros);
  out += '\n';
  return out;
}

void write(const QString& client, QByteArrayView line, int status, qint64 bytes, qint64 micros) {
  const QByteArray text =
      format(QDateTime::currentMSecsSinceEpoch(), client, line, status, bytes, micros);
  [[maybe_unused]] const auto n = ::write(2, text.constData(), size_t(text.size()));
}

}  // namespace accesslog
