#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "net/ChunkedDecoder.h"
#include "net/MultipartReader.h"

// Reads one cam server reply chunk by chunk, as the bytes arrive. It knows
// nothing of sockets or widgets: the fetch feeds it and acts on the result.
// Every byte is looked at a bounded number of times, however the reply is cut.
class ReplyParser {
 public:
  enum class Result {
    NeedMore,      // keep reading
    Complete,      // the whole picture is here (streaming: one or more parts)
    Redirect,      // follow location()
    BadRedirect,   // a Location holding control bytes
    NotModified,   // 304
    Unauthorized,  // 401: answer authenticate()
    NotFound,      // any other status
    TooLarge,      // the body would pass maxBody
    BadReply,      // a head past kMaxHeader, or broken chunked framing
  };

  static constexpr qsizetype kMaxHeader = 64 * 1024;
  static constexpr qint64 kMaxBody = 64 * 1024 * 1024;

  explicit ReplyParser(qint64 maxBody = kMaxBody) : m_maxBody(maxBody) {}

  // Streaming: a multipart reply goes on after its first part; each part
  // completed is queued for takeParts().
  void setStreaming(bool on) { m_streaming = on; }
  // Streaming: the cap of one part, instead of maxBody. A part whose length
  // says it is larger is skipped unread; one without a length that grows
  // past it ends the stream.
  void setMaxPart(qint64 bytes) { m_maxPart = bytes; }

  Result feed(QByteArrayView chunk);
  // A spent body whose memory the next body fills, unless someone still holds it.
  void reuse(QByteArray spent);
  QByteArray takeBody() { return std::exchange(m_body, {}); }
  // The connection ended (closed or timed out): whatever is still buffered
  // as a header block counts as body.
  void endOfStream();

  bool headersDone() const { return m_headersDone; }
  bool multipart() const { return m_multipart; }
  // A multipart reply read part after part.
  bool isStream() const { return m_streaming && m_multipart; }
  const QByteArray& body() const { return m_body; }
  // Streaming: the parts completed since the last call, oldest first.
  QList<QByteArray> takeParts();
  qint64 received() const { return m_received; }
  bool lengthKnown() const { return m_length > 0; }
  qint64 contentLength() const { return m_length; }
  // A known length that the body did not reach, or a chunked body without its last chunk.
  bool truncated() const {
    return (lengthKnown() && m_received < m_length) || (m_chunked && !m_done && !m_multipart);
  }
  QString lastModified() const { return m_lastModified; }
  QString location() const { return m_location; }
  // The WWW-Authenticate values of a 401, in order.
  QStringList authenticate() const { return m_authenticate; }

  // "  Getting Image [P% of Kkb]" or "  Getting Image [ Rkb ]".
  QString progressText() const;
  // "  Getting Image [100% of Kkb]".
  QString finishText() const;

 private:
  // The head is reply's first headerEnd bytes; the rest is body.
  Result parseHeaderBlock(QByteArrayView reply, qsizetype headerEnd);
  // Memory for a body of m_length, from a spent body when that fits.
  void makeRoom();
  // Body bytes as they came, through the chunked decoder when the reply uses it.
  Result addData(QByteArrayView data);
  Result addBody(QByteArrayView data);
  Result addMultipart(QByteArrayView data);
  // What one part may hold: maxPart while streaming, else maxBody.
  qint64 partCap() const { return m_streaming ? m_maxPart : m_maxBody; }

  qint64 m_maxBody;
  bool m_chunked = false;
  ChunkedDecoder m_dechunk;
  qint64 m_maxPart = kMaxBody;
  bool m_streaming = false;
  bool m_headersDone = false;
  QByteArray m_pending;    // header bytes until the blank line
  qsizetype m_lineAt = 0;  // start of the header line not yet ended
  qsizetype m_scanAt = 0;  // where the search for its end goes on
  QByteArray m_body;
  qint64 m_received = 0;
  qint64 m_length = 0;  // 0: not given
  QString m_lastModified;
  QString m_location;
  QStringList m_authenticate;
  bool m_done = false;

  // multipart/x-mixed-replace
  bool m_multipart = false;
  std::optional<MultipartReader> m_reader;
  QList<QByteArray> m_parts;
};
