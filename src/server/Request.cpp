#include "server/Request.h"

#include <QList>
#include <QStringDecoder>
#include <algorithm>

#include "common/Cp1252.h"
#include "server/Thumbnail.h"

namespace request {
namespace {

using Kind = Query::Kind;

Query bad() { return Query{}; }

Query notFound() {
  Query q;
  q.kind = Kind::NotFound;
  return q;
}

// The fetch engine escapes a path's non-ASCII characters as UTF-8, while
// the directory's own texts are Windows-1252; a byte run that is valid UTF-8
// with a non-ASCII character in it is taken as UTF-8.
QString decodeText(const QByteArray& bytes) {
  const bool ascii =
      std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
  if (ascii) return QString::fromLatin1(bytes);  // the same in both
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return cp1252::decode(bytes);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// No directory text holds a control character; a NUL would reach the
// database and end the text early there. Unicode's control characters are
// exactly C0, DEL and C1.
bool hasControl(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
  });
}

// The target as the origin form: "http://host/path?q" gives "/path?q".
QByteArrayView originForm(QByteArrayView target) {
  for (const QByteArrayView scheme : {QByteArrayView("http://"), QByteArrayView("https://")}) {
    if (target.size() < scheme.size() ||
        target.first(scheme.size()).compare(scheme, Qt::CaseInsensitive) != 0)
      continue;
    const QByteArrayView rest = target.sliced(scheme.size());
    const qsizetype end = std::min(rest.indexOf('/') < 0 ? rest.size() : rest.indexOf('/'),
                                   rest.indexOf('?') < 0 ? rest.size() : rest.indexOf('?'));
    if (end == 0) return {};  // no authority
    const QByteArrayView path = rest.sliced(end);
    return path.isEmpty() || path.startsWith('?') ? QByteArrayView() : path;
  }
  return target;
}

// A line of the head holds its CR only at its end.
bool cleanLine(QByteArrayView line) {
  return line.endsWith('\r') && !line.chopped(1).contains('\r');
}

struct Param {
  QByteArray key;
  QString value;
};

// Every key once; false for a broken pair or escape.
bool splitQuery(QByteArrayView query, QList<Param>& params) {
  if (query.isEmpty()) return true;
  for (const QByteArrayView pair : QByteArray::fromRawData(query.data(), query.size()).split('&')) {
    const qsizetype eq = pair.indexOf('=');
    if (eq <= 0) return false;
    const QByteArray key = pair.first(eq).toByteArray();
    for (const Param& p : params)
      if (p.key == key) return false;
    bool ok = false;
    params.append({key, decodeValue(pair.sliced(eq + 1), &ok)});
    if (!ok || hasControl(params.last().value)) return false;
  }
  return true;
}

const Param* find(const QList<Param>& params, QByteArrayView key) {
  for (const Param& p : params)
    if (p.key == key) return &p;
  return nullptr;
}

Query directoryQuery(const QList<Param>& params) {
  if (params.size() != 1) return bad();
  Query q;
  const Param& p = params.first();
  if (p.key == "cat") {
    q.kind = Kind::Category;
    q.category = p.value;
  } else if (p.key == "new" && p.value == QLatin1String("1")) {
    q.kind = Kind::Newest;
  } else if (p.key == "q") {
    q.kind = Kind::Search;
    q.text = p.value;
  }
  return q;
}

Query page(const QList<Param>& params) {
  Query q;
  q.kind = Kind::Page;
  if (params.isEmpty()) return q;
  if (params.size() != 1) return bad();
  if (params.first().key == "cat")
    q.category = params.first().value;
  else if (params.first().key == "q")
    q.text = params.first().value;
  else
    return bad();
  return q;
}

Query submission(const QList<Param>& params) {
  const Param* n = find(params, "n");
  const Param* a = find(params, "a");
  const Param* c = find(params, "c");
  if (params.size() != 3 || !n || !a || !c) return bad();
  Query q;
  q.kind = Kind::Submission;
  q.cam = {c->value, n->value, a->value};
  return q;
}

// A header that announces a body.
bool announcesBody(QByteArrayView name, QByteArrayView value) {
  if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) return true;
  return name.compare("content-length", Qt::CaseInsensitive) == 0 && value.trimmed() != "0";
}

}  // namespace

ScanResult scan(QByteArrayView received) {
  const qsizetype end = received.indexOf("\r\n\r\n");
  const qsizetype lineEnd = received.indexOf("\r\n");
  if ((lineEnd < 0 ? received.size() : lineEnd) > kMaxLine) return {Scan::TooLong, 0};
  if (end >= 0 && end + 4 <= kMaxHead) return {Scan::Complete, end + 4};
  if ((end < 0 ? received.size() : end + 4) > kMaxHead) return {Scan::TooLong, 0};
  return {Scan::Incomplete, 0};
}

QString decodeValue(QByteArrayView raw, bool* ok) {
  // Written in place: a long query would otherwise grow the bytes a
  // character at a time.
  QByteArray bytes(raw.size(), Qt::Uninitialized);
  char* out = bytes.data();
  *ok = true;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '+') {
      *out++ = ' ';
    } else if (c == '%') {
      const int hi = i + 2 < raw.size() ? hexValue(raw[i + 1]) : -1;
      const int lo = hi >= 0 ? hexValue(raw[i + 2]) : -1;
      if (lo < 0) {
        *ok = false;
        return QString();
      }
      *out++ = char(hi * 16 + lo);
      i += 2;
    } else {
      *out++ = c;
    }
  }
  bytes.truncate(out - bytes.constData());
  return decodeText(bytes);
}

namespace {

// The headers after the request line; false for a broken line or a body.
bool readHeaders(const QList<QByteArray>& lines, QByteArray& realIp) {
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QByteArrayView line = lines[i];
    if (!cleanLine(line)) return false;
    line.chop(1);
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return false;
    const QByteArrayView name = line.first(colon);
    const QByteArrayView value = line.sliced(colon + 1);
    if (announcesBody(name, value)) return false;
    if (name.compare("x-real-ip", Qt::CaseInsensitive) == 0) realIp = value.trimmed().toByteArray();
  }
  return true;
}

QString thumbnailId(QByteArrayView path) {
  if (!path.startsWith("/thumb/") || !path.endsWith(".jpg")) return {};
  const QString id = QString::fromLatin1(path.sliced(7, path.size() - 11));
  return thumbnail::isId(id) ? id : QString();
}

// What a path with its parameters asks for.
Query route(QByteArrayView path, const QList<Param>& params) {
  if (path == "/ovisto/index.cgi") return directoryQuery(params);
  if ((path == "/ovisto/" || path == "/ovisto") && !params.isEmpty()) return submission(params);
  if (path == "/") return page(params);
  if (!params.isEmpty()) return notFound();
  Query q;
  if (const QString id = thumbnailId(path); !id.isEmpty()) {
    q.kind = Kind::Thumbnail;
    q.text = id;
  } else if (path == "/healthz") {
    q.kind = Kind::Health;
  } else if (path == "/metrics") {
    q.kind = Kind::Metrics;
  } else {
    q = notFound();
  }
  return q;
}

}  // namespace

Query parse(QByteArrayView received, qsizetype headLength) {
  // Bytes after the head are a pipelined request: the first is answered and
  // the connection closes, as each connection carries one request.
  // Every line with its CR LF; the blank line's LF leaves an empty piece.
  QList<QByteArray> lines = QByteArray::fromRawData(received.data(), headLength - 2).split('\n');
  lines.removeLast();
  QByteArrayView requestLine = lines.first();
  if (!cleanLine(requestLine)) return bad();
  requestLine.chop(1);
  const QList<QByteArray> parts =
      QByteArray::fromRawData(requestLine.data(), requestLine.size()).split(' ');
  if (parts.size() != 3 || parts[0] != "GET" || !parts[2].startsWith("HTTP/1.")) return bad();

  QByteArray realIp;
  if (!readHeaders(lines, realIp)) return bad();

  const QByteArrayView target = originForm(parts[1]);
  if (!target.startsWith('/')) return bad();
  const qsizetype mark = target.indexOf('?');
  const QByteArrayView path = mark < 0 ? target : target.first(mark);
  QList<Param> params;
  if (!splitQuery(mark < 0 ? QByteArrayView() : target.sliced(mark + 1), params)) return bad();

  Query q = route(path, params);
  q.realIp = realIp;
  return q;
}

}  // namespace request
