#pragma once

#include <QByteArray>

// A progressive JPEG whose last scan is sent again and again: each copy is one
// more scan for a decoder to pass over, while the file grows only by the scan's
// few bytes. A hostile cam serves this to stall whoever decodes it.
inline QByteArray withRepeatedLastScan(const QByteArray& progressive, int copies) {
  const qsizetype sos = progressive.lastIndexOf("\xff\xda");
  const qsizetype eoi = progressive.lastIndexOf("\xff\xd9");
  if (sos < 0 || eoi < sos) return {};
  const QByteArray scan = progressive.mid(sos, eoi - sos);
  return progressive.left(eoi) + scan.repeated(copies) + QByteArray("\xff\xd9");
}

// How many scans (start-of-scan markers) a JPEG holds.
inline int scanCount(const QByteArray& jpeg) {
  int n = 0;
  for (qsizetype at = jpeg.indexOf("\xff\xda"); at >= 0; at = jpeg.indexOf("\xff\xda", at + 2)) ++n;
  return n;
}
