#include "net/ReplyParser.h"

#include "common/Cp1252.h"
#include "common/Rounding.h"
#include "net/HeaderBlock.h"
#include "net/HttpRequest.h"

namespace {

const QByteArray kHttp = "HTTP";

using headerblock::findEnd;
using headerblock::value;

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

}  // namespace

ReplyParser::Result ReplyParser::feed(QByteArrayView chunk) {
  if (m_done) return Result::Complete;
  if (m_headersDone) return addData(chunk);

  // The usual reply brings its whole head in the first chunk: it is read in
  // place, so the body never passes through the header buffer.
  if (m_pending.isEmpty() && chunk.startsWith(kHttp)) {
    const qsizetype end = findEnd(chunk, m_lineAt, m_scanAt);
    if (end > kMaxHeader) return Result::BadReply;
    if (end >= 0) return parseHeaderBlock(chunk, end);
    // The offsets found so far hold for the buffer, which starts alike.
    m_pending = chunk.toByteArray();
    return m_pending.size() > kMaxHeader ? Result::BadReply : Result::NeedMore;
  }
  m_pending.append(chunk);
  if (m_pending.size() < kHttp.size() && kHttp.startsWith(m_pending)) return Result::NeedMore;
  if (!m_pending.startsWith(kHttp)) {
    // No status line at all: everything is body.
    const QByteArray whole = std::exchange(m_pending, {});
    m_headersDone = true;
    return addBody(whole);
  }
  const qsizetype end = findEnd(m_pending, m_lineAt, m_scanAt);
  if (end < 0) return m_pending.size() > kMaxHeader ? Result::BadReply : Result::NeedMore;
  if (end > kMaxHeader) return Result::BadReply;
  const QByteArray pending = std::exchange(m_pending, {});
  return parseHeaderBlock(pending, end);
}

ReplyParser::Result ReplyParser::parseHeaderBlock(QByteArrayView reply, qsizetype headerEnd) {
  const QByteArrayView header = reply.first(headerEnd);
  const QByteArrayView rest = reply.sliced(headerEnd);

  const QByteArray status = header.first(qMin<qsizetype>(headerEnd, 12)).toByteArray().mid(9, 3);
  if (status != "200") {
    const int code = status.toInt();
    if (isRedirect(code)) {
      const QByteArray location = value(header, "location");
      if (!location.isEmpty()) {
        // Nothing a server sends may shape the next request's lines.
        if (!httprequest::isSafeValue(location)) return Result::BadRedirect;
        m_location = cp1252::decode(location);
        return Result::Redirect;
      }
    }
    if (code == 401) {
      for (const QByteArray& value : headerblock::values(header, "www-authenticate"))
        m_authenticate << cp1252::decode(value);
      return Result::Unauthorized;
    }
    return code == 304 ? Result::NotModified : Result::NotFound;
  }

  // The date goes back out in the next request and into history keys.
  const QByteArray date = value(header, "last-modified");
  if (httprequest::isSafeValue(date) && !date.contains('\xff'))
    m_lastModified = cp1252::decode(date);
  m_headersDone = true;
  m_chunked = value(header, "transfer-encoding").toLower().contains("chunked");
  const QByteArray type = value(header, "content-type");
  if (type.toLower().contains("multipart/x-mixed-replace")) {
    m_multipart = true;
    m_reader.emplace(
        boundaryOf(type), partCap(),
        m_streaming ? MultipartReader::Mode::Stream : MultipartReader::Mode::FirstPart);
    return addData(rest);
  }
  // A chunked reply's length is known when its last chunk comes.
  if (!m_chunked) m_length = headerblock::contentLength(header);
  if (m_length > m_maxBody) return Result::TooLarge;
  makeRoom();
  return addData(rest);
}

void ReplyParser::makeRoom() {
  // A kept buffer far larger than this body would only hold memory.
  constexpr qint64 kRoomAlwaysKept = 1024 * 1024;
  if (m_body.capacity() > 2 * qMax(m_length, kRoomAlwaysKept)) m_body = QByteArray();
  // Room for the announced length at once instead of growing chunk by chunk;
  // not more than a real picture needs before its bytes have come.
  constexpr qint64 kReserveAtMost = 16 * 1024 * 1024;
  if (m_length > 0) m_body.reserve(qsizetype(qMin(m_length, kReserveAtMost)));
}

void ReplyParser::reuse(QByteArray spent) {
  if (!spent.isDetached()) return;
  m_body = std::move(spent);
  m_body.resize(0);
}

ReplyParser::Result ReplyParser::addData(QByteArrayView data) {
  if (!m_chunked) return m_multipart ? addMultipart(data) : addBody(data);
  QByteArray plain;
  // What came before a break in the framing is read first, so the parts a
  // stream shows do not depend on where the reply was cut.
  const bool framed = m_dechunk.feed(data, &plain);
  const Result r = m_multipart ? addMultipart(plain) : addBody(plain);
  if (!framed) return r == Result::NeedMore || r == Result::Complete ? Result::BadReply : r;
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
  if (!m_streaming) m_received += data.size();
  const MultipartReader::Result r = m_reader->feed(data);
  for (QByteArray& part : m_reader->takeParts()) {
    if (!m_streaming) {
      m_body = std::move(part);
      m_received = m_body.size();
      m_done = true;
      return Result::Complete;
    }
    m_received += part.size();
    m_body = part;
    m_parts.append(std::move(part));
  }
  if (r == MultipartReader::Result::TooLarge) return Result::TooLarge;
  return m_parts.isEmpty() ? Result::NeedMore : Result::Complete;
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
