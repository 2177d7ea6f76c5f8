/*
 * Unpacks a body in HTTP chunked transfer coding. The state, the digits read and the bytes left
 * are members, so feed() can go on where the last piece was cut, even inside a size or a line end.
 * A chunk of size 0 leads to the trailer, and an empty line there ends the body. On false, bytes
 * already appended stay in out.
 */
#include "net/ChunkedDecoder.h"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ChunkedDecoder::feed(QByteArrayView in, QByteArray* out) {
  qsizetype i = 0;
  while (i < in.size()) {
    const char c = in[i];
    switch (m_state) {
      case State::Size:
        if (hexValue(c) >= 0) {
          // Fifteen hex digits stay below 2^60, so the size cannot overflow 64 bits; "1a" gives 1
          // * 16 + 10 = 26.
          if (++m_digits > 15) return false;
          m_left = m_left * 16 + hexValue(c);
        } else if (m_digits == 0) {
          return false;
        } else if (c == ';' || c == ' ' || c == '\t') {
          m_state = State::Extension;
          m_line = 1;
        } else if (c == '\r') {
          m_state = State::SizeEnd;
        } else if (c == '\n') {
          m_state = m_left == 0 ? State::Trailer : State::Data;
        } else {
          return false;
        }
        ++i;
        break;
      case State::Extension:
        if (c == '\n')
          m_state = m_left == 0 ? State::Trailer : State::Data;
        else if (c != '\r' && ++m_line > kMaxLine)
          return false;
        ++i;
        break;
      case State::SizeEnd:
        if (c != '\n') return false;
        m_state = m_left == 0 ? State::Trailer : State::Data;
        ++i;
        break;
      case State::Data: {
        const qsizetype take = qsizetype(qMin<qint64>(m_left, in.size() - i));
        out->append(in.sliced(i, take));
        i += take;
        m_left -= take;
        if (m_left == 0) m_state = State::DataCr;
        break;
      }
      case State::DataCr:
        if (c == '\r') {
          m_state = State::DataLf;
          ++i;
          break;
        }
        // A bare line feed after the data is accepted as well.
        [[fallthrough]];
      case State::DataLf:
        if (c != '\n') return false;
        m_state = State::Size;
        // m_left has run down to 0 by now, so the next size adds up from zero.
        m_digits = 0;
        ++i;
        break;
      case State::Trailer:
        // Counts the bytes of all trailer lines together, while m_line limits a single line.
        if (++m_trailers > kMaxTrailers) return false;
        if (c == '\n') {
          if (m_lineEmpty) {
            m_state = State::Done;
            return true;
          }
          m_lineEmpty = true;
          m_line = 0;
        } else if (c != '\r') {
          m_lineEmpty = false;
          if (++m_line > kMaxLine) return false;
        }
        ++i;
        break;
      case State::Done:
        return true;  // what follows the reply is not ours
    }
  }
  return true;
}
