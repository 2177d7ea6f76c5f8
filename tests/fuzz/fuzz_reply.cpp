// The reply parser on any bytes: the outcome does not depend on how the reply
// is cut into chunks, and nothing taken from a reply puts a CR, LF or the
// character 1 into the next request.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "FuzzCheck.h"
#include "net/CamUrl.h"
#include "net/HttpRequest.h"
#include "net/ReplyParser.h"

namespace {

using R = ReplyParser::Result;

struct Outcome {
  R result = R::NeedMore;
  QByteArray body;
  QList<QByteArray> parts;
  QString lastModified;
  QString location;
  bool truncated = false;
  bool operator==(const Outcome&) const = default;
};

// Feeds the reply in pieces whose sizes come from `sizes` (cycled; empty: whole),
// to a parser that may fill the memory of a spent body.
Outcome run(const QByteArray& reply, const QByteArray& sizes, bool streaming, qint64 cap,
            QByteArray spent = {}) {
  ReplyParser p(cap);
  p.reuse(std::move(spent));
  p.setStreaming(streaming);
  p.setMaxPart(cap);
  Outcome o;
  feedInPieces(reply, sizes, [&](QByteArrayView piece) {
    o.result = p.feed(piece);
    o.parts += p.takeParts();
    if (o.result != R::NeedMore && o.result != R::Complete) return false;
    return !(o.result == R::Complete && !streaming);
  });
  if (o.result == R::NeedMore || (streaming && o.result == R::Complete)) {
    p.endOfStream();
    o.result = streaming && o.result == R::Complete ? R::NeedMore : o.result;
  }
  // A reply that failed shows nothing, whatever had been read of it.
  const bool failed = o.result != R::NeedMore && o.result != R::Complete;
  o.body = streaming || failed ? QByteArray() : p.body();
  o.truncated = !failed && p.truncated();
  o.lastModified = p.lastModified();
  o.location = p.location();
  return o;
}

// A request as the fetch builds it must hold only its own line breaks.
void checkRequest(const QByteArray& request) {
  const qsizetype end = request.indexOf("\r\n\r\n");
  if (end != request.size() - 4) abort();
  for (qsizetype i = 0; i < request.size(); ++i) {
    const char c = request.at(i);
    if (c == '\x01') abort();
    if (c == '\r' && (i + 1 >= request.size() || request.at(i + 1) != '\n')) abort();
    if (c == '\n' && (i == 0 || request.at(i - 1) != '\r')) abort();
  }
}

void checkNextRequest(const Outcome& o) {
  const CamUrl here = CamUrl::parse(QStringLiteral("cam.example:8080/a/b.jpg"));
  if (o.result == R::Redirect) {
    const QString next = camurl::resolveLocation(o.location, here);
    if (next.contains(QChar(1))) abort();
    const CamUrl a = CamUrl::parse(next);
    if (!a.extraHeader.isEmpty()) abort();
    checkRequest(BuildRequest(QStringLiteral("GET ") + httprequest::encodePath(a.path), a.host));
  }
  checkRequest(BuildRequest(QStringLiteral("GET ") + httprequest::encodePath(here.path), here.host,
                            o.lastModified, true));
  if (o.lastModified.contains(QChar(0xFF))) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: mode and cap; then up to 8 chunk sizes; the rest is the reply.
  const bool streaming = data[0] & 1;
  const qint64 cap = (data[0] & 2) ? 64 : ReplyParser::kMaxBody;
  const size_t nSizes = qMin<size_t>(8, data[1] % 9);
  if (size < 2 + nSizes) return 0;
  const QByteArray sizes(reinterpret_cast<const char*>(data + 2), qsizetype(nSizes));
  const QByteArray reply(reinterpret_cast<const char*>(data + 2 + nSizes),
                         qsizetype(size - 2 - nSizes));

  const Outcome whole = run(reply, {}, streaming, cap);
  // Nothing of a spent body shows through in the next one.
  const Outcome pieces = run(reply, sizes.isEmpty() ? QByteArray(1, '\0') : sizes, streaming, cap,
                             QByteArray(reply.size() + 16, 'x'));
  if (!(whole == pieces)) abort();
  checkNextRequest(whole);
  return 0;
}
