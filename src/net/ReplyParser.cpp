#include "net/ReplyParser.h"

#include "common/Cp1252.h"
#include "common/Rounding.h"
#include "net/HttpRequest.h"

namespace {

const QByteArray kHttp = "HTTP";

// Looks for the empty line that ends a header block. lineAt is the start of
// the line not yet ended and scanAt where the search for its end goes on, so
// a block that arrives in pieces is still read once. Lines may end in CR LF
// or in LF alone. Returns the offset just past the empty line, or -1.
qsizetype findBlockEnd(const QByteArray& buffer, qsizetype& lineAt, qsizetype& scanAt) {
  for (;;) {
    const qsizetype eol = buffer.indexOf('\n', scanAt);
    if (eol < 0) {
      scanAt = buffer.size();
      return -1;
    }
    const qsizetype length = eol - lineAt;
    if (length == 0 || (length == 1 && buffer.at(lineAt) == '\r')) return eol + 1;
    lineAt = scanAt = eol + 1;
  }
}

// The value of the first header line "name: value" in a block, trimmed;
// the name is matched whole and without regard to case.
// Every value of the header lines of that name, the first one first; with
// `first` only that one.
QList<QByteArray> headerValues(QByteArrayView block, QByteArrayView name, bool first = false) {
  QList<QByteArray> values;
  qsizetype at = 0;
  while (at < block.size()) {
    qsizetype eol = block.indexOf('\n', at);
    if (eol < 0) eol = block.size();
    const QByteArrayView line = block.sliced(at, eol - at);
    const qsizetype colon = line.indexOf(':');
    if (colon == name.size() && line.first(colon).compare(name, Qt::CaseInsensitive) == 0) {
      values << line.sliced(colon + 1).toByteArray().trimmed();
      if (first) break;
    }
    at = eol + 1;
  }
  return values;
}

QByteArray headerValue(QByteArrayView block, QByteArrayView name) {
  return headerValues(block, name, true).value(0);
}

bool isRedirect(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

QByteArray boundaryOf(const QByteArray& contentType) {
  const qsizetype at = contentType.toLower().indexOf("boundary=");
  if (at < 0) return {};
  QByteArray b = contentType.mid(at + 9);
  const qsizetype semi = b.indexOf(';');
  if (semi >= 0) b.truncate(semi);
  b = b.trimmed();
  if (b.size() >= 2 && b.startsWith('"') && b.endsWith('"')) b = b.mid(1, b.size() - 2);
  return b;
}

qint64 lengthValue(QByteArrayView block) {
  bool ok = false;
  const qint64 length = headerValue(block, "content-length").toLongLong(&ok);
  return ok && length > 0 ? length : 0;
}

}  // namespace

ReplyParser::Result ReplyParser::feed(QByteArrayView chunk) {
  if (m_done) return Result::Complete;
  if (m_headersDone) return addData(chunk);

  m_pending.append(chunk);
  if (m_pending.size() < kHttp.size() && kHttp.startsWith(m_pending)) return Result::NeedMore;
  if (!m_pending.startsWith(kHttp)) {
    // No status line at all: everything is body.
    const QByteArray whole = std::exchange(m_pending, {});
    m_headersDone = true;
    return addBody(whole);
  }
  const qsizetype end = findBlockEnd(m_pending, m_lineAt, m_scanAt);
  if (end < 0) return m_pending.size() > kMaxHeader ? Result::BadReply : Result::NeedMore;
  if (end > kMaxHeader) return Result::BadReply;
  return parseHeaderBlock(end);
}

ReplyParser::Result ReplyParser::parseHeaderBlock(qsizetype headerEnd) {
  const QByteArray pending = std::exchange(m_pending, {});
  const QByteArrayView header = QByteArrayView(pending).first(headerEnd);
  const QByteArrayView rest = QByteArrayView(pending).sliced(headerEnd);

  const QByteArray status = pending.left(headerEnd).mid(9, 3);
  if (status != "200") {
    const int code = status.toInt();
    if (isRedirect(code)) {
      const QByteArray location = headerValue(header, "location");
      if (!location.isEmpty()) {
        // Nothing a server sends may shape the next request's lines.
        if (!httprequest::isSafeValue(location)) return Result::BadRedirect;
        m_location = cp1252::decode(location);
        return Result::Redirect;
      }
    }
    if (code == 401) {
      for (const QByteArray& value : headerValues(header, "www-authenticate"))
        m_authenticate << cp1252::decode(value);
      return Result::Unauthorized;
    }
    return code == 304 ? Result::NotModified : Result::NotFound;
  }

  // The date goes back out in the next request and into history keys.
  const QByteArray date = headerValue(header, "last-modified");
  if (httprequest::isSafeValue(date) && !date.contains('\xff'))
    m_lastModified = cp1252::decode(date);
  m_headersDone = true;
  m_chunked = headerValue(header, "transfer-encoding").toLower().contains("chunked");
  const QByteArray type = headerValue(header, "content-type");
  if (type.toLower().contains("multipart/x-mixed-replace")) {
    m_multipart = true;
    m_boundary = boundaryOf(type);
    m_part = m_boundary.isEmpty() ? Part::FindName : Part::FindDelimiter;
    return addData(rest);
  }
  // A chunked reply's length is known when its last chunk comes.
  if (!m_chunked) m_length = lengthValue(header);
  if (m_length > m_maxBody) return Result::TooLarge;
  // Room for the announced length at once instead of growing chunk by chunk;
  // not more than a real picture needs before its bytes have come.
  constexpr qint64 kReserveAtMost = 16 * 1024 * 1024;
  if (m_length > 0) m_body.reserve(qsizetype(qMin(m_length, kReserveAtMost)));
  return addData(rest);
}

ReplyParser::Result ReplyParser::addData(QByteArrayView data) {
  if (!m_chunked) return m_multipart ? addMultipart(data) : addBody(data);
  QByteArray plain;
  if (!m_dechunk.feed(data, &plain)) return Result::BadReply;
  const Result r = m_multipart ? addMultipart(plain) : addBody(plain);
  if (r != Result::NeedMore || m_multipart || !m_dechunk.done()) return r;
  m_length = m_received;
  m_done = true;
  return Result::Complete;
}

ReplyParser::Result ReplyParser::addBody(QByteArrayView data) {
  qsizetype take = data.size();
  if (lengthKnown()) take = qsizetype(qMin<qint64>(take, m_length - m_received));
  if (m_received + take > m_maxBody) return Result::TooLarge;
  m_body.append(data.first(take));
  m_received += take;
  if (lengthKnown() && m_received >= m_length) {
    m_done = true;
    return Result::Complete;
  }
  return Result::NeedMore;
}

ReplyParser::Result ReplyParser::addMultipart(QByteArrayView data) {
  m_stream.append(data);
  if (!m_streaming) m_received += data.size();
  const Result r = scanParts();
  if (r == Result::NeedMore || m_streaming) compactStream();
  return r;
}

// The limits count only what a part and its header lines have brought so
// far, never what happens to be buffered, so the outcome does not depend on
// how the reply is cut. One huge chunk whose first part is whole therefore
// still shows that part.
bool ReplyParser::lineTooLong(qsizetype from, qsizetype to) const { return to - from > kMaxHeader; }

ReplyParser::Result ReplyParser::partDone(QByteArray part) {
  if (part.size() > partCap()) return Result::TooLarge;
  if (m_streaming) {
    m_received += part.size();
    m_body = part;
    m_parts.append(std::move(part));
    return Result::NeedMore;
  }
  m_body = std::move(part);
  m_received = m_body.size();
  m_stream.clear();
  m_streamAt = 0;
  m_done = true;
  return Result::Complete;
}

// Each new byte is searched once: a search that fails goes on later from
// where a delimiter could still begin.
ReplyParser::Result ReplyParser::scanParts() {
  const auto waiting = [this] { return m_parts.isEmpty() ? Result::NeedMore : Result::Complete; };
  for (;;) {
    switch (m_part) {
      case Part::FindName: {
        // No boundary parameter: the first line that begins with "--" names it.
        qsizetype at = -1;
        if (!m_startSeen) {
          // Nothing has been dropped yet, so the buffer begins the stream.
          if (m_stream.size() < 2) return waiting();
          m_startSeen = true;
          if (m_stream.startsWith("--")) at = 0;
        }
        if (at < 0) {
          const qsizetype nl = m_stream.indexOf("\n--", m_search);
          if (nl >= 0) at = nl + 1;
        }
        if (at < 0) {
          m_streamAt = m_search = qMax(m_streamAt, m_stream.size() - 2);
          return waiting();
        }
        m_streamAt = m_partStart = at;
        m_search = at + 2;
        m_part = Part::NameLine;
        break;
      }
      case Part::NameLine: {
        const qsizetype eol = m_stream.indexOf('\n', m_search);
        if (eol < 0 || lineTooLong(m_partStart, eol)) {
          m_search = m_stream.size();
          return lineTooLong(m_partStart, m_stream.size()) ? Result::TooLarge : waiting();
        }
        m_boundary = m_stream.mid(m_partStart + 2, eol - m_partStart - 2).trimmed();
        m_delimiter = "--" + m_boundary;
        m_search = m_partStart;
        m_part = Part::FindDelimiter;
        break;
      }
      case Part::FindDelimiter: {
        qsizetype at = -1;
        if (m_delimiter.isEmpty()) {
          // Some servers put the leading dashes into the parameter already;
          // the first delimiter shows which form the stream uses.
          const qsizetype b = m_stream.indexOf(m_boundary, m_search);
          if (b >= 0) {
            const bool dashed =
                b - 2 >= m_streamAt && m_stream.at(b - 1) == '-' && m_stream.at(b - 2) == '-';
            m_delimiter = dashed ? "--" + m_boundary : m_boundary;
            at = dashed ? b - 2 : b;
          }
        } else {
          at = m_stream.indexOf(m_delimiter, m_search);
        }
        if (at < 0) {
          // Bytes between parts are dropped; "--" and the boundary may still
          // straddle the next chunk.
          const qsizetype keep = m_boundary.size() + 2;
          m_streamAt = m_search = qMax(m_streamAt, m_stream.size() - keep);
          return waiting();
        }
        m_streamAt = m_partStart = at;
        m_search = at + m_delimiter.size();
        m_part = Part::DelimiterLine;
        break;
      }
      case Part::DelimiterLine: {
        const qsizetype eol = m_stream.indexOf('\n', m_search);
        if (eol < 0 || lineTooLong(m_partStart, eol)) {
          m_search = m_stream.size();
          return lineTooLong(m_partStart, m_stream.size()) ? Result::TooLarge : waiting();
        }
        m_partStart = m_lineAt = m_scanAt = eol + 1;
        m_part = Part::Headers;
        break;
      }
      case Part::Headers: {
        const qsizetype end = findBlockEnd(m_stream, m_lineAt, m_scanAt);
        if (end < 0 || lineTooLong(m_partStart, end))
          return lineTooLong(m_partStart, end < 0 ? m_stream.size() : end) ? Result::TooLarge
                                                                           : waiting();
        m_partLength = lengthValue(QByteArrayView(m_stream).sliced(m_partStart, end - m_partStart));
        m_partStart = m_search = end;
        m_part = Part::Body;
        if (m_partLength > partCap()) {
          if (!m_streaming) return Result::TooLarge;
          // The stream goes on at the next boundary after it.
          m_skipLeft = m_partLength;
          m_part = Part::Skip;
        }
        break;
      }
      case Part::Skip: {
        const qint64 take = qMin<qint64>(m_stream.size() - m_partStart, m_skipLeft);
        m_skipLeft -= take;
        m_partStart += qsizetype(take);
        m_streamAt = m_search = m_partStart;
        if (m_skipLeft > 0) return waiting();
        m_part = Part::FindDelimiter;
        break;
      }
      case Part::Body: {
        QByteArray part;
        qsizetype next = 0;
        if (m_partLength > 0) {
          if (m_stream.size() - m_partStart < m_partLength) return waiting();
          part = m_stream.mid(m_partStart, qsizetype(m_partLength));
          next = m_partStart + qsizetype(m_partLength);
        } else {
          const qsizetype at = m_stream.indexOf(m_delimiter, m_search);
          if (at < 0) {
            m_search = qMax(m_partStart, m_stream.size() - m_delimiter.size() + 1);
            // The part, its line break and a delimiter not yet whole.
            const qint64 pending = m_stream.size() - m_partStart;
            return pending > partCap() + 2 + m_delimiter.size() ? Result::TooLarge : waiting();
          }
          part = m_stream.mid(m_partStart, at - m_partStart);
          if (part.endsWith("\r\n"))
            part.chop(2);
          else if (part.endsWith('\n'))
            part.chop(1);
          next = at;
        }
        m_streamAt = m_search = next;
        m_part = Part::FindDelimiter;
        const Result r = partDone(std::move(part));
        if (r != Result::NeedMore) return r;
        break;
      }
    }
  }
}

// Drops taken bytes once they are the larger half, so each byte is moved a
// bounded number of times.
void ReplyParser::compactStream() {
  if (m_streamAt == 0 || m_streamAt < m_stream.size() / 2) return;
  const qsizetype by = m_streamAt;
  m_stream.remove(0, by);
  m_streamAt = 0;
  m_search = qMax<qsizetype>(0, m_search - by);
  m_partStart = qMax<qsizetype>(0, m_partStart - by);
  m_lineAt = qMax<qsizetype>(0, m_lineAt - by);
  m_scanAt = qMax<qsizetype>(0, m_scanAt - by);
}

QList<QByteArray> ReplyParser::takeParts() { return std::exchange(m_parts, {}); }

void ReplyParser::endOfStream() {
  if (m_headersDone || m_pending.isEmpty()) return;
  const QByteArray whole = std::exchange(m_pending, {});
  m_headersDone = true;
  addBody(whole);
}

QString ReplyParser::progressText() const {
  if (lengthKnown()) {
    return QStringLiteral("  Getting Image [") + roundedText(double(m_received) / m_length * 100) +
           QStringLiteral("% of ") + roundedText(m_length / 1024.0) + QStringLiteral("kb]");
  }
  return QStringLiteral("  Getting Image [ ") + roundedText(m_received / 1024.0) +
         QStringLiteral("kb ]");
}

QString ReplyParser::finishText() const {
  const qint64 size = lengthKnown() ? m_length : m_received;
  return QStringLiteral("  Getting Image [100% of ") + roundedText(size / 1024.0) +
         QStringLiteral("kb]");
}
