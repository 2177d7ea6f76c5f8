#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Undoes "Transfer-Encoding: chunked" as the bytes arrive, cut anywhere.
// Some servers (ffmpeg's among them) send it even to an HTTP/1.0 request.
class ChunkedDecoder {
 public:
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
};
