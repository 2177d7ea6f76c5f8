// The live-stream reader on any body: the parts do not depend on how the
// stream is cut, and none is larger than the part cap (a larger one announced
// by its length is skipped while streaming, an error when one part is read).
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

#include "FuzzCheck.h"
#include "net/MultipartReader.h"

namespace {

using R = MultipartReader::Result;
constexpr qint64 kCap = 64;

struct Outcome {
  bool tooLarge = false;
  QList<QByteArray> parts;
  bool operator==(const Outcome&) const = default;
};

Outcome run(const QByteArray& boundary, MultipartReader::Mode mode, const QByteArray& body,
            const QByteArray& sizes) {
  MultipartReader reader(boundary, kCap, mode);
  Outcome o;
  feedInPieces(body, sizes, [&](QByteArrayView piece) {
    const R r = reader.feed(piece);
    const QList<QByteArray> taken = reader.takeParts();
    // Parts says exactly when some wait.
    FUZZ_CHECK(r != R::NeedMore || taken.isEmpty());
    FUZZ_CHECK(r != R::Parts || !taken.isEmpty());
    for (const QByteArray& part : taken) {
      FUZZ_CHECK(part.size() <= kCap);
      o.parts << part;
    }
    o.tooLarge = r == R::TooLarge;
    return !o.tooLarge && !reader.done();
  });
  if (mode == MultipartReader::Mode::FirstPart) FUZZ_CHECK(o.parts.size() <= 1);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: the boundary as announced and the mode; then up to 8 chunk
  // sizes; the rest is the body.
  static const char* const kBoundaries[] = {"b", "--b", ""};
  const QByteArray boundary = kBoundaries[data[0] % 3];
  const auto mode =
      (data[0] / 3) % 2 ? MultipartReader::Mode::FirstPart : MultipartReader::Mode::Stream;
  const size_t nSizes = qMin<size_t>(8, data[1] % 9);
  if (size < 2 + nSizes) return 0;
  const QByteArray sizes(reinterpret_cast<const char*>(data + 2), qsizetype(nSizes));
  const QByteArray body(reinterpret_cast<const char*>(data + 2 + nSizes),
                        qsizetype(size - 2 - nSizes));
  const Outcome whole = run(boundary, mode, body, {});
  const Outcome pieces = run(boundary, mode, body, sizes.isEmpty() ? QByteArray(1, '\0') : sizes);
  FUZZ_CHECK(whole == pieces);
  return 0;
}
