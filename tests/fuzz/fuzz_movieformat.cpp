// The movie splitter: splitting loses no byte, and a movie the program wrote
// from JPEG frames splits into exactly those frames wherever the delimiter
// followed by a JPEG start marks one frame's end and nowhere else.
#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzCheck.h"
#include "viewer/MovieFormat.h"

namespace {

const QByteArray kJpegStart("\xFF\xD8", 2);

qsizetype frameBreaks(const QByteArray& movie) {
  const QByteArray mark = QByteArray(movieformat::kDelimiter) + kJpegStart;
  qsizetype n = 0;
  for (qsizetype at = movie.indexOf(mark); at >= 0; at = movie.indexOf(mark, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray content = fuzzBytes(data, size);
  const QList<QByteArray> frames = movieformat::split(content);
  FUZZ_CHECK(frames.isEmpty() == content.isEmpty());
  FUZZ_CHECK(movieformat::join(frames) == content);
  for (qsizetype i = 1; i < frames.size(); ++i) FUZZ_CHECK(frames[i].startsWith(kJpegStart));
  FUZZ_CHECK(movieformat::split(movieformat::join(frames)) == frames);

  FuzzedDataProvider in(data, size);
  QList<QByteArray> written;
  while (in.remaining_bytes() > 0)
    written.append(kJpegStart + QByteArray::fromStdString(in.ConsumeRandomLengthString(200)));
  const QByteArray movie = movieformat::join(written);
  if (frameBreaks(movie) == qMax<qsizetype>(written.size() - 1, 0))
    FUZZ_CHECK(movieformat::split(movie) == written);
  return 0;
}
