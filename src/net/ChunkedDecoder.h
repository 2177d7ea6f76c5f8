#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Undoes "Transfer-Encoding: chunked" as the bytes arrive, cut anywhere.
// Some servers (ffmpeg's among them) send it even to an HTTP/1.0 request.
class ChunkedDecoder {
 public:
  // A chunk-extension (";" on) or trailer line without its line end, and the
  // trailer section in all, line ends included; more is broken framing.
  static constexpr qint64 kMaxLine = 8 * 1024;
  static constexpr qint64 kMaxTrailers = 64 * 1024;

  // Appends the data carried by `in` to *out; false when the framing is broken.
  bool feed(QByteArrayView in, QByteArray* out);
  // The last, empty chunk has come.
  bool done() const { return m_state == State::Done; }

 private:
  enum class State { Size, Extension, SizeEnd, Data, DataCr, DataLf, Trailer, Done };
  State m_state = State::Size;
  qint64 m_left = 0;        // bytes of the chunk still to come
  int m_digits = 0;         // of the size line, to refuse absurd sizes
  bool m_lineEmpty = true;  // trailer: the line read so far is empty
  qint64 m_line = 0;        // of the extension or trailer line so far
  qint64 m_trailers = 0;    // of the trailer section so far
};
