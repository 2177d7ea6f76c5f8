/*
 * Finds the end of a header block that may still be arriving, and looks up header values in a
 * block by name.
 */
#include "net/HeaderBlock.h"

namespace headerblock {

qsizetype findEnd(QByteArrayView buffer, qsizetype& lineAt, qsizetype& scanAt) {
  for (;;) {
    const qsizetype eol = buffer.indexOf('\n', scanAt);
    if (eol < 0) {
      // The next call searches just the bytes added since, so the caller must keep the earlier
      // bytes and both offsets.
      scanAt = buffer.size();
      return -1;
    }
    const qsizetype length = eol - lineAt;
    // For "A: b\r\n\r\n" the second line starts at 6 and its LF is at 7: length 1, a lone CR, so 8
    // is returned.
    if (length == 0 || (length == 1 && buffer.at(lineAt) == '\r')) return eol + 1;
    lineAt = scanAt = eol + 1;
  }
}

QList<QByteArray> values(QByteArrayView block, QByteArrayView name, bool first) {
  QList<QByteArray> found;
  qsizetype at = 0;
  while (at < block.size()) {
    qsizetype eol = block.indexOf('\n', at);
    if (eol < 0) eol = block.size();
    const QByteArrayView line = block.sliced(at, eol - at);
    const qsizetype colon = line.indexOf(':');
    // Comparing lengths first rules out prefixes, and lines without a colon, where colon is -1.
    if (colon == name.size() && line.first(colon).compare(name, Qt::CaseInsensitive) == 0) {
      found << line.sliced(colon + 1).toByteArray().trimmed();
      if (first) break;
    }
    at = eol + 1;
  }
  return found;
}

QByteArray value(QByteArrayView block, QByteArrayView name) {
  return values(block, name, true).value(0);
}

qint64 contentLength(QByteArrayView block) {
  bool ok = false;
  // A missing, malformed or overflowing number leaves ok false and so counts as 0.
  const qint64 length = value(block, "content-length").toLongLong(&ok);
  return ok && length > 0 ? length : 0;
}

}  // namespace headerblock
