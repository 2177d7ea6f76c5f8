/*
 * Builds the query addresses for the cam directory and reads its raw HTTP replies, doing no
 * network work itself. The query functions append their parts to serverAddress(), and free text is
 * encoded on the way. Replies come in as text with one character per byte: parseReply() cuts the
 * body into records of three fields, while submissionStatus() boils the answer to a submission
 * down to one display line. Nothing is kept between calls.
 */
#include "net/DirectoryProtocol.h"

#include <QSet>

#include "common/BuildInfo.h"
#include "common/Cp1252.h"

namespace directory {

namespace {

const QLatin1String kNoResult("No Luck090877");
// Matches the single byte 0xFF, which works because the reply holds one character per byte.
constexpr QChar kSeparator(0xFF);

QString serverAddress(const QString& path) {
  return QStringLiteral("http://") + buildinfo::directoryHost() + path;
}

// Two hex digits, zero-filled and in upper case: the byte 0x0A gives "%0A".
QString percent(uchar byte) {
  return QStringLiteral("%%1").arg(uint(byte), 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

QStringList categories() {
  return {QStringLiteral("Animals"), QStringLiteral("Buildings"), QStringLiteral("Cities"),
          QStringLiteral("General"), QStringLiteral("Interest"),  QStringLiteral("People"),
          QStringLiteral("Science"), QStringLiteral("Sights"),    QStringLiteral("Traffic")};
}

QString categoryQuery(const QString& category) {
  return serverAddress(QStringLiteral("/ovisto/index.cgi?cat=") + category);
}

QString newestQuery() { return serverAddress(QStringLiteral("/ovisto/index.cgi?new=1")); }

QString searchQuery(const QString& text) {
  // Percent-encoding works on the encoded bytes and leaves plain ASCII, so fromLatin1 below loses
  // nothing. A space becomes "%20" here, not "+" as in UrlEncode.
  const QByteArray encoded = cp1252::encode(text).toPercentEncoding();
  return serverAddress(QStringLiteral("/ovisto/index.cgi?q=") + QString::fromLatin1(encoded));
}

QString submissionQuery(const QString& name, const QString& url, const QString& category) {
  return serverAddress(QStringLiteral("/ovisto/?n=") + UrlEncode(name) + QStringLiteral("&a=") +
                       UrlEncode(url) + QStringLiteral("&c=") + UrlEncode(category));
}

QString UrlEncode(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == ' ')
      out += QLatin1Char('+');
    else if (u == '&' || u == '=' || u == '%' || u == '#' || u < 0x20 || u == 0x7F)
      out += percent(uchar(u));
    else
      out += c;
  }
  return out;
}

Reply parseReply(const QString& reply) {
  Reply result;
  const qsizetype headerEnd = reply.indexOf(QLatin1String("\r\n\r\n"));
  if (headerEnd < 0) return result;
  const QStringView body = QStringView(reply).mid(headerEnd + 4);
  if (body.contains(kNoResult)) {
    result.noCams = true;
    return result;
  }
  const QList<QStringView> fields = body.split(kSeparator);
  QSet<QString> urls;
  // Takes whole triples, so leftover fields at the end are dropped: seven fields give two records.
  // An empty body splits into one empty field and gives none.
  for (qsizetype i = 0; i + 2 < fields.size(); i += 3) {
    Record r{fields[i].toString(), fields[i + 1].toString(), fields[i + 2].toString()};
    // The first record with a given address wins; later ones are skipped whatever their name or
    // category.
    if (urls.contains(r.url)) continue;
    urls.insert(r.url);
    result.records.append(std::move(r));
  }
  return result;
}

QString submissionStatus(const QString& reply) {
  const QString statusLine = reply.section(QLatin1String("\r\n"), 0, 0);
  // The second word of the status line is the code: "HTTP/1.0 200 OK" gives "200".
  if (statusLine.section(QLatin1Char(' '), 1, 1) == QLatin1String("200"))
    return QStringLiteral("  Submitted: waiting for approval.");
  const qsizetype headerEnd = reply.indexOf(QLatin1String("\r\n\r\n"));
  QString reason = headerEnd < 0 ? QString() : reply.mid(headerEnd + 4);
  reason = reason.section(QLatin1Char('\n'), 0, 0).trimmed();
  // Shown as text on one line: no control characters, and not without end.
  for (QChar& c : reason)
    if (c.unicode() < 0x20) c = QLatin1Char(' ');
  // A reason of 250 characters is cut to 200 plus the ellipsis, 201 in all.
  if (reason.size() > 200) reason = reason.left(200) + QChar(0x2026);
  if (reason.isEmpty()) return QStringLiteral("  Error: the directory did not answer.");
  return QStringLiteral("  ") + reason;
}

}  // namespace directory
