#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Reads the body of a multipart/x-mixed-replace reply part by part, as the
// bytes arrive, cut anywhere. Each new byte is searched once, and what is
// kept does not depend on how the body was cut.
class MultipartReader {
 public:
  enum class Result {
    NeedMore,  // no part waits in takeParts()
    Parts,     // one or more parts wait in takeParts()
    TooLarge,  // a part or its header lines passed the cap
  };
  enum class Mode {
    FirstPart,  // read one part and stop; a part announced too large is an error
    Stream,     // read every part; one announced too large is skipped unread
  };

  // The header lines of a part, or the delimiter line, past this are too large.
  static constexpr qsizetype kMaxLine = 64 * 1024;

  // `boundary` as the head announced it, "--" or not; empty: the first line
  // that begins with "--" names it. No part may hold more than maxPart.
  MultipartReader(QByteArray boundary, qint64 maxPart, Mode mode);

  Result feed(QByteArrayView data);
  // The parts completed since the last call, oldest first.
  QList<QByteArray> takeParts() { return std::exchange(m_parts, {}); }
  // FirstPart: the part has come and nothing more is read.
  bool done() const { return m_done; }

 private:
  enum class Step { FindName, NameLine, FindDelimiter, DelimiterLine, Headers, Body, Skip };

  Result scan();
  bool partDone(QByteArray part);
  bool tooLong(qsizetype from, qsizetype to) const { return to - from > kMaxLine; }
  void compact();

  qint64 m_maxPart;
  Mode m_mode;
  Step m_step;
  bool m_done = false;
  bool m_startSeen = false;  // the first bytes have been checked for a name line
  QByteArray m_boundary;     // as announced
  QByteArray m_delimiter;    // as it stands in the stream
  QByteArray m_stream;       // bytes not yet taken; m_streamAt is the first
  qsizetype m_streamAt = 0;
  qsizetype m_search = 0;  // where the next search starts
  qsizetype m_partStart = 0;
  qsizetype m_lineAt = 0;  // part headers: start of the line not yet ended
  qsizetype m_scanAt = 0;  // and where the search for its end goes on
  qint64 m_partLength = 0;
  qint64 m_skipLeft = 0;  // of a part announced too large to keep
  QList<QByteArray> m_parts;
};
