#include "net/MultipartReader.h"

#include "net/HeaderBlock.h"

MultipartReader::MultipartReader(QByteArray boundary, qint64 maxPart, Mode mode)
    : m_maxPart(maxPart),
      m_mode(mode),
      m_step(boundary.isEmpty() ? Step::FindName : Step::FindDelimiter),
      m_boundary(std::move(boundary)) {}

MultipartReader::Result MultipartReader::feed(QByteArrayView data) {
  if (m_done) return m_parts.isEmpty() ? Result::NeedMore : Result::Parts;
  m_stream.append(data);
  const Result r = scan();
  if (!m_done) compact();
  return r;
}

bool MultipartReader::partDone(QByteArray part) {
  if (part.size() > m_maxPart) return false;
  m_parts.append(std::move(part));
  if (m_mode == Mode::FirstPart) {
    m_done = true;
    m_stream.clear();
    m_streamAt = 0;
  }
  return true;
}

// The limits count only what a part and its header lines have brought so
// far, never what happens to be buffered, so the outcome does not depend on
// how the body is cut. One huge chunk whose first part is whole therefore
// still shows that part.
// Each new byte is searched once: a search that fails goes on later from
// where a delimiter could still begin.
// A state machine over the body's steps; splitting it would scatter the steps.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
MultipartReader::Result MultipartReader::scan() {
  const auto waiting = [this] { return m_parts.isEmpty() ? Result::NeedMore : Result::Parts; };
  for (;;) {
    switch (m_step) {
      case Step::FindName: {
        // No boundary parameter: the first line that begins with "--" names it.
        qsizetype at = -1;
        if (!m_startSeen) {
          // Nothing has been dropped yet, so the buffer begins the stream.
          if (m_stream.size() < 2) return waiting();
          m_startSeen = true;
          if (m_stream.startsWith("--")) at = 0;
        }
        if (at < 0) {
          const qsizetype nl = m_stream.indexOf("\n--", m_search);
          if (nl >= 0) at = nl + 1;
        }
        if (at < 0) {
          m_streamAt = m_search = qMax(m_streamAt, m_stream.size() - 2);
          return waiting();
        }
        m_streamAt = m_partStart = at;
        m_search = at + 2;
        m_step = Step::NameLine;
        break;
      }
      case Step::NameLine: {
        const qsizetype eol = m_stream.indexOf('\n', m_search);
        if (eol < 0 || tooLong(m_partStart, eol)) {
          m_search = m_stream.size();
          return tooLong(m_partStart, m_stream.size()) ? Result::TooLarge : waiting();
        }
        m_boundary = m_stream.mid(m_partStart + 2, eol - m_partStart - 2).trimmed();
        m_delimiter = "--" + m_boundary;
        m_search = m_partStart;
        m_step = Step::FindDelimiter;
        break;
      }
      case Step::FindDelimiter: {
        qsizetype at = -1;
        if (m_delimiter.isEmpty()) {
          // Some servers put the leading dashes into the parameter already;
          // the first delimiter shows which form the stream uses.
          const qsizetype b = m_stream.indexOf(m_boundary, m_search);
          if (b >= 0) {
            const bool dashed =
                b - 2 >= m_streamAt && m_stream.at(b - 1) == '-' && m_stream.at(b - 2) == '-';
            m_delimiter = dashed ? "--" + m_boundary : m_boundary;
            at = dashed ? b - 2 : b;
          }
        } else {
          at = m_stream.indexOf(m_delimiter, m_search);
        }
        if (at < 0) {
          // Bytes between parts are dropped; "--" and the boundary may still
          // straddle the next chunk.
          const qsizetype keep = m_boundary.size() + 2;
          m_streamAt = m_search = qMax(m_streamAt, m_stream.size() - keep);
          return waiting();
        }
        m_streamAt = m_partStart = at;
        m_search = at + m_delimiter.size();
        m_step = Step::DelimiterLine;
        break;
      }
      case Step::DelimiterLine: {
        const qsizetype eol = m_stream.indexOf('\n', m_search);
        if (eol < 0 || tooLong(m_partStart, eol)) {
          m_search = m_stream.size();
          return tooLong(m_partStart, m_stream.size()) ? Result::TooLarge : waiting();
        }
        m_partStart = m_lineAt = m_scanAt = eol + 1;
        m_step = Step::Headers;
        break;
      }
      case Step::Headers: {
        const qsizetype end = headerblock::findEnd(m_stream, m_lineAt, m_scanAt);
        if (end < 0 || tooLong(m_partStart, end))
          return tooLong(m_partStart, end < 0 ? m_stream.size() : end) ? Result::TooLarge
                                                                       : waiting();
        m_partLength = headerblock::contentLength(
            QByteArrayView(m_stream).sliced(m_partStart, end - m_partStart));
        m_partStart = m_search = end;
        m_step = Step::Body;
        if (m_partLength > m_maxPart) {
          if (m_mode == Mode::FirstPart) return Result::TooLarge;
          // The stream goes on at the next boundary after it.
          m_skipLeft = m_partLength;
          m_step = Step::Skip;
        }
        break;
      }
      case Step::Skip: {
        const qint64 take = qMin<qint64>(m_stream.size() - m_partStart, m_skipLeft);
        m_skipLeft -= take;
        m_partStart += qsizetype(take);
        m_streamAt = m_search = m_partStart;
        if (m_skipLeft > 0) return waiting();
        m_step = Step::FindDelimiter;
        break;
      }
      case Step::Body: {
        QByteArray part;
        qsizetype next = 0;
        if (m_partLength > 0) {
          if (m_stream.size() - m_partStart < m_partLength) return waiting();
          part = m_stream.mid(m_partStart, qsizetype(m_partLength));
          next = m_partStart + qsizetype(m_partLength);
        } else {
          const qsizetype at = m_stream.indexOf(m_delimiter, m_search);
          if (at < 0) {
            m_search = qMax(m_partStart, m_stream.size() - m_delimiter.size() + 1);
            // The part, its line break and a delimiter not yet whole.
            const qint64 pending = m_stream.size() - m_partStart;
            return pending > m_maxPart + 2 + m_delimiter.size() ? Result::TooLarge : waiting();
          }
          part = m_stream.mid(m_partStart, at - m_partStart);
          if (part.endsWith("\r\n"))
            part.chop(2);
          else if (part.endsWith('\n'))
            part.chop(1);
          next = at;
        }
        m_streamAt = m_search = next;
        m_step = Step::FindDelimiter;
        if (!partDone(std::move(part))) return Result::TooLarge;
        if (m_done) return Result::Parts;
        break;
      }
    }
  }
}

// Drops taken bytes once they are the larger half, so each byte is moved a
// bounded number of times.
void MultipartReader::compact() {
  if (m_streamAt == 0 || m_streamAt < m_stream.size() / 2) return;
  const qsizetype by = m_streamAt;
  m_stream.remove(0, by);
  m_streamAt = 0;
  m_search = qMax<qsizetype>(0, m_search - by);
  m_partStart = qMax<qsizetype>(0, m_partStart - by);
  m_lineAt = qMax<qsizetype>(0, m_lineAt - by);
  m_scanAt = qMax<qsizetype>(0, m_scanAt - by);
}
