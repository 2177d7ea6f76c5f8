#pragma once

#include <QByteArray>
#include <QString>

// Reads one cam server reply chunk by chunk, as the bytes arrive. It knows
// nothing of sockets or widgets: the viewer feeds it and acts on the result.
class ReplyParser {
 public:
  enum class Result {
    NeedMore,     // keep reading
    Complete,     // the whole picture is here; finish now
    Redirect,     // follow location()
    NotModified,  // 304
    NotFound,     // any other status, or a header block that never ends
    TooLarge,     // the body would pass maxBody
  };

  static constexpr qsizetype kMaxHeader = 64 * 1024;
  static constexpr qint64 kMaxBody = 64 * 1024 * 1024;

  explicit ReplyParser(qint64 maxBody = kMaxBody) : m_maxBody(maxBody) {}

  Result feed(const QByteArray& chunk);
  // The connection ended (closed or timed out): whatever is still buffered
  // as a header block counts as body.
  void endOfStream();

  bool headersDone() const { return m_headersDone; }
  const QByteArray& body() const { return m_body; }
  qint64 received() const { return m_received; }
  bool lengthKnown() const { return m_length > 0; }
  qint64 contentLength() const { return m_length; }
  // A known length that the body did not reach.
  bool truncated() const { return lengthKnown() && m_received < m_length; }
  QString lastModified() const { return m_lastModified; }
  QString location() const { return m_location; }

  // "  Getting Image [P% of Kkb]" or "  Getting Image [ Rkb ]".
  QString progressText() const;
  // "  Getting Image [100% of Kkb]".
  QString finishText() const;

 private:
  Result parseHeaderBlock(qsizetype headerEnd);
  Result addBody(const QByteArray& data);
  Result addMultipart(const QByteArray& data);
  void takeWholeAsBody();

  qint64 m_maxBody;
  bool m_headersDone = false;
  QByteArray m_pending;  // header bytes until CR LF CR LF
  QByteArray m_body;
  qint64 m_received = 0;
  qint64 m_length = 0;  // 0: not given
  QString m_lastModified;
  QString m_location;
  // multipart/x-mixed-replace: only the first part is kept.
  bool m_multipart = false;
  QByteArray m_boundary;
  QByteArray m_stream;
  bool m_done = false;
};
