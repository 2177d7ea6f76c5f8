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
  qsizetype frameStart = 0;
  qsizetype from = 0;
  for (;;) {
    const qsizetype hit = all.indexOf(delimiter(), from);
    if (hit < 0) break;
    const qsizetype next = hit + delimiter().size();
    if (startsLikeJpeg(all.sliced(next))) {
      frames.append(content.sliced(frameStart, hit - frameStart));
      frameStart = from = next;
    } else {
      // Not a frame's end. Its last '&' may begin the delimiter that is one
      // ("&IMAGE" at a frame's end, then the delimiter), so look again from
      // just after this hit.
      from = hit + 1;
    }
  }
  frames.append(content.sliced(frameStart));
  return frames;
}

}  // namespace movieformat
