#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Header blocks as a reply and the parts of a stream carry them.
namespace headerblock {

// Looks for the empty line that ends a header block. lineAt is the start of
// the line not yet ended and scanAt where the search for its end goes on, so
// a block that arrives in pieces is still read once. Lines may end in CR LF
// or in LF alone. Returns the offset just past the empty line, or -1.
qsizetype findEnd(QByteArrayView buffer, qsizetype& lineAt, qsizetype& scanAt);

// Every value of the header lines "name: value" in a block, trimmed, the
// first one first; with `first` only that one. The name is matched whole and
// without regard to case.
QList<QByteArray> values(QByteArrayView block, QByteArrayView name, bool first = false);
QByteArray value(QByteArrayView block, QByteArrayView name);

// Content-Length when it is a positive number, else 0.
qint64 contentLength(QByteArrayView block);

}  // namespace headerblock
