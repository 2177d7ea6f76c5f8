#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "server/CamRecord.h"

// What a client asks of the directory, read from the head of its request.
namespace request {

// Longest request line taken, and longest head.
inline constexpr qsizetype kMaxLine = 8192;
inline constexpr qsizetype kMaxHead = 16384;

enum class Scan { Incomplete, Complete, TooLong };
struct ScanResult {
  Scan state = Scan::Incomplete;
  qsizetype headLength = 0;  // up to and including the blank line
};
// Looks for the end of the head in what has arrived so far.
ScanResult scan(QByteArrayView received);

struct Query {
  enum class Kind {
    Category,
    Newest,
    Search,
    Submission,
    Page,       // the browse page at "/": newest, a category or a search
    Health,     // /healthz
    Metrics,    // /metrics
    Thumbnail,  // /thumb/ID.jpg; the id in text
    BadRequest,
    NotFound
  };
  Kind kind = Kind::BadRequest;
  QString category;   // Category, or Page for one category
  QString text;       // Search, or Page for a search
  CamRecord cam;      // Submission
  QByteArray realIp;  // the X-Real-IP header, for a trusted proxy in front
};

// received holds the whole head and whatever followed it; what follows is
// left alone. A control character in a value, a bare CR or a body is a bad
// request; an absolute-form target counts by its path and query.
Query parse(QByteArrayView received, qsizetype headLength);

// A query value as the client encodes it: "+" for space, then "%XX"; the bytes
// are Windows-1252, or UTF-8 where they are valid UTF-8. ok is false for a
// broken "%" escape.
QString decodeValue(QByteArrayView raw, bool* ok);

}  // namespace request
