// The live-stream reader on any body after a multipart head: the parts do not
// depend on how the stream is cut, and none is larger than the part cap (a
// larger one announced by its length is skipped).
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

#include "FuzzCheck.h"
#include "net/ReplyParser.h"

namespace {

using R = ReplyParser::Result;
constexpr qint64 kCap = 64;

struct Outcome {
  R result = R::NeedMore;
  QList<QByteArray> parts;
  bool operator==(const Outcome&) const = default;
};

Outcome run(const QByteArray& reply, const QByteArray& sizes) {
  ReplyParser p;
  p.setStreaming(true);
  p.setMaxPart(kCap);
  Outcome o;
  feedInPieces(reply, sizes, [&](QByteArrayView piece) {
    o.result = p.feed(piece);
    for (const QByteArray& part : p.takeParts()) {
      FUZZ_CHECK(part.size() <= kCap);
      o.parts << part;
    }
    return o.result == R::NeedMore || o.result == R::Complete;
  });
  if (o.result == R::Complete) o.result = R::NeedMore;  // parts were taken as they came
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: the head's form; then up to 8 chunk sizes; the rest follows the head.
  static const char* const kHeads[] = {
      "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n",
      "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=\"--b\"\r\n\r\n",
      "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n"
      "Transfer-Encoding: chunked\r\n\r\n",
  };
  const QByteArray head = kHeads[data[0] % 4];
  const size_t nSizes = qMin<size_t>(8, data[1] % 9);
  if (size < 2 + nSizes) return 0;
  const QByteArray sizes(reinterpret_cast<const char*>(data + 2), qsizetype(nSizes));
  const QByteArray reply = head + QByteArray(reinterpret_cast<const char*>(data + 2 + nSizes),
                                             qsizetype(size - 2 - nSizes));
  const Outcome whole = run(reply, {});
  const Outcome pieces = run(reply, sizes.isEmpty() ? QByteArray(1, '\0') : sizes);
  FUZZ_CHECK(whole == pieces);
  return 0;
}
