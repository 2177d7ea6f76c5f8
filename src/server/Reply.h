#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "server/CamRecord.h"

// The bytes the directory sends back.
namespace reply {

inline constexpr char kNoResult[] = "No Luck090877";
// A reply never holds more cams than this.
inline constexpr int kMaxCams = 1000;

// The cams' fields in Windows-1252, one byte 255 between any two and none
// after the last; the no-result marker when there are none.
QByteArray camsBody(const CamRecords& cams);

// A whole HTTP/1.0 reply; the connection closes after it.
QByteArray http(int status, QByteArrayView body,
                QByteArrayView contentType = "text/plain; charset=windows-1252");
inline QByteArray cams(const CamRecords& list) { return http(200, camsBody(list)); }
// A one-line text, for errors and refused submissions.
QByteArray text(int status, QByteArrayView line);

}  // namespace reply
