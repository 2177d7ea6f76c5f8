#include "viewer/MovieFormat.h"

#include <QByteArrayView>

namespace movieformat {

namespace {
constexpr QByteArrayView delimiter() { return QByteArrayView(kDelimiter, sizeof kDelimiter - 1); }

bool startsLikeJpeg(QByteArrayView piece) {
  return piece.size() >= 2 && uchar(piece[0]) == 0xFF && uchar(piece[1]) == 0xD8;
}
}  // namespace

QByteArray join(const QList<QByteArray>& frames) {
  qsizetype total = 0;
  for (const QByteArray& f : frames) total += f.size() + delimiter().size();
  QByteArray movie;
  movie.reserve(total);
  for (qsizetype i = 0; i < frames.size(); ++i) {
    if (i > 0) movie.append(delimiter());
    movie.append(frames[i]);
  }
  return movie;
}

QList<QByteArray> split(const QByteArray& content) {
  QList<QByteArray> frames;
  if (content.isEmpty()) return frames;
  const QByteArrayView all(content);
  qsizetype start = 0;
  // Each frame is the span [start, end); a piece that is not a JPEG start
  // extends the open frame instead of starting a new one.
  qsizetype frameStart = 0;
  for (;;) {
    const qsizetype hit = all.indexOf(delimiter(), start);
    const qsizetype pieceEnd = hit < 0 ? all.size() : hit;
    const QByteArrayView piece = all.sliced(start, pieceEnd - start);
    if (start > 0 && startsLikeJpeg(piece)) {
      frames.append(content.sliced(frameStart, start - delimiter().size() - frameStart));
      frameStart = start;
    }
    if (hit < 0) break;
    start = hit + delimiter().size();
  }
  frames.append(content.sliced(frameStart));
  return frames;
}

}  // namespace movieformat
