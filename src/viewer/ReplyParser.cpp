/*
 * Turns the raw bytes of one HTTP reply into a picture body or a verdict such as a redirect. Bytes
 * gather in m_pending until the blank line; parseHeaderBlock then chooses between addBody and
 * addMultipart, and later chunks go straight to the chosen one. The caller feeds chunks while the
 * result is NeedMore and calls endOfStream when the connection ends, because a plain body of
 * unknown length never reports Complete. No method resets the state, so each reply needs a fresh
 * parser.
 */
#include "viewer/ReplyParser.h"

#include "common/Cp1252.h"
#include "common/Rounding.h"

namespace {

const QByteArray kHttp = "HTTP";
const QByteArray kBlankLine = "\r\n\r\n";

// The value of a header line "name: value" in a block whose lower-case copy is
// given; only whole header names at the start of a line count.
QByteArray headerValue(const QByteArray& block, const QByteArray& lower, const QByteArray& name) {
  // The CR LF in front keeps "content-type:" from matching inside "x-content-type:". The name must
  // be given in lower case with its colon. Offsets found in the lower-case copy also hold in
  // block, as both have the same length.
  const qsizetype at = lower.indexOf("\r\n" + name);
  if (at < 0) return {};
  const qsizetype start = at + 2 + name.size();
  qsizetype end = block.indexOf("\r\n", start);
  if (end < 0) end = block.size();
  return block.mid(start, end - start).trimmed();
}

bool isRedirect(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// Gives the bare boundary: from boundary="frame"; x=1 it returns frame, without the quotes. An
// empty result makes addMultipart read the boundary from the stream.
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

}  // namespace

ReplyParser::Result ReplyParser::feed(const QByteArray& chunk) {
  // Bytes that follow a finished picture are ignored and cannot change it.
  if (m_done) return Result::Complete;
  if (m_headersDone) return m_multipart ? addMultipart(chunk) : addBody(chunk);

  m_pending += chunk;
  // A start such as "HT" may still become a status line, so it is too early to judge.
  if (m_pending.size() < kHttp.size() && kHttp.startsWith(m_pending)) return Result::NeedMore;
  // Without a status line the reply is taken as bare picture data from its first byte.
  if (!m_pending.startsWith(kHttp)) {
    QByteArray whole;
    whole.swap(m_pending);
    m_headersDone = true;
    return addBody(whole);
  }
  const qsizetype end = m_pending.indexOf(kBlankLine);
  // The size limit holds for a header that is still growing and, one line below, for one that
  // arrived complete but too long.
  if (end < 0) return m_pending.size() > kMaxHeader ? Result::NotFound : Result::NeedMore;
  if (end + kBlankLine.size() > kMaxHeader) return Result::NotFound;
  return parseHeaderBlock(end + kBlankLine.size());
}

ReplyParser::Result ReplyParser::parseHeaderBlock(qsizetype headerEnd) {
  const QByteArray header = m_pending.left(headerEnd);
  const QByteArray lower = header.toLower();
  QByteArray rest = m_pending.mid(headerEnd);

  // In "HTTP/1.1 200 OK" the version takes eight characters and a space follows, so the code
  // starts at offset 9.
  const QByteArray status = header.mid(9, 3);
  if (status != "200") {
    const int code = status.toInt();
    // A redirect that names no location cannot be followed and falls through to NotFound.
    if (isRedirect(code)) {
      const QByteArray location = headerValue(header, lower, "location:");
      if (!location.isEmpty()) {
        m_location = cp1252::decode(location);
        return Result::Redirect;
      }
    }
    return code == 304 ? Result::NotModified : Result::NotFound;
  }

  m_lastModified = cp1252::decode(headerValue(header, lower, "last-modified:"));
  m_headersDone = true;
  if (!lower.contains("\r\ncontent-type:")) {
    // Without a content type the reply is stored whole, header included.
    QByteArray whole;
    whole.swap(m_pending);
    return addBody(whole);
  }
  m_pending.clear();
  const QByteArray type = headerValue(header, lower, "content-type:");
  if (type.toLower().contains("multipart/x-mixed-replace")) {
    m_multipart = true;
    m_boundary = boundaryOf(type);
    return addMultipart(rest);
  }
  bool ok = false;
  const qint64 length = headerValue(header, lower, "content-length:").toLongLong(&ok);
  // A missing, unreadable, zero or negative length becomes 0, meaning unknown; the body then lasts
  // until the connection ends.
  m_length = ok && length > 0 ? length : 0;
  if (m_length > m_maxBody) return Result::TooLarge;
  return addBody(rest);
}

ReplyParser::Result ReplyParser::addBody(const QByteArray& data) {
  qsizetype take = data.size();
  // Bytes beyond the announced length are dropped: with 1000 announced, 900 received and a chunk
  // of 300, only 100 are taken and the body is complete.
  if (lengthKnown()) take = qsizetype(qMin<qint64>(take, m_length - m_received));
  if (m_received + take > m_maxBody) return Result::TooLarge;
  m_body.append(data.constData(), take);
  m_received += take;
  if (lengthKnown() && m_received >= m_length) {
    m_done = true;
    return Result::Complete;
  }
  return Result::NeedMore;
}

ReplyParser::Result ReplyParser::addMultipart(const QByteArray& data) {
  m_stream += data;
  // Until the part is complete this also counts delimiters and part headers, and the size limit
  // applies to that sum.
  m_received += data.size();
  if (m_received > m_maxBody) return Result::TooLarge;

  if (m_boundary.isEmpty()) {
    // No boundary parameter: the first "--" line names it.
    const qsizetype at = m_stream.startsWith("--") ? 0 : m_stream.indexOf("\r\n--");
    if (at < 0) return Result::NeedMore;
    // A stream that opens with CR LF gives 0 here as well; the dashes then stay in the boundary,
    // and the choice of delimiter below copes with that.
    const qsizetype from = at == 0 ? 2 : at + 4;
    const qsizetype eol = m_stream.indexOf("\r\n", from);
    if (eol < 0) return Result::NeedMore;
    m_boundary = m_stream.mid(from, eol - from).trimmed();
  }
  // Some servers put the leading dashes into the parameter already.
  QByteArray delimiter = "--" + m_boundary;
  if (!m_stream.contains(delimiter) && m_boundary.startsWith("--")) delimiter = m_boundary;

  const qsizetype start = m_stream.indexOf(delimiter);
  if (start < 0) return Result::NeedMore;
  const qsizetype headerEnd = m_stream.indexOf(kBlankLine, start);
  if (headerEnd < 0) return Result::NeedMore;
  // Starts at the delimiter line and keeps the last CR LF, so the first header also has the CR LF
  // before it that headerValue looks for.
  const QByteArray partHeader = m_stream.mid(start, headerEnd + 2 - start);
  const qsizetype dataStart = headerEnd + kBlankLine.size();
  bool ok = false;
  const qint64 length =
      headerValue(partHeader, partHeader.toLower(), "content-length:").toLongLong(&ok);
  if (ok && length > 0) {
    if (m_stream.size() - dataStart < length) return Result::NeedMore;
    m_body = m_stream.mid(dataStart, length);
  } else {
    // Without a length the picture ends where the next delimiter begins, so it is complete only
    // once the second part starts to arrive.
    const qsizetype next = m_stream.indexOf("\r\n" + delimiter, dataStart);
    if (next < 0) return Result::NeedMore;
    m_body = m_stream.mid(dataStart, next - dataStart);
  }
  m_stream.clear();
  // m_length stays 0 for multipart, so finishText takes the picture's size from here.
  m_received = m_body.size();
  m_done = true;
  return Result::Complete;
}

void ReplyParser::endOfStream() {
  if (m_headersDone || m_pending.isEmpty()) return;
  QByteArray whole;
  whole.swap(m_pending);
  m_headersDone = true;
  addBody(whole);
}

QString ReplyParser::progressText() const {
  if (lengthKnown()) {
    // The cast avoids integer division, which would give 0 until the end: 512 of 2048 bytes comes
    // to 25.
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
