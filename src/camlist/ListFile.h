#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

#include "common/AtomicSave.h"

class CamStore;

// The two file forms of a cam list: list.dat, and the zipped cam list, which
// is the same text behind the magic "CAMZ". Both are Windows-1252 bytes:
// fields joined by the separator 0xFF, then CR LF.
namespace listfile {

inline constexpr char kZipMagic[] = "CAMZ";

struct Record {
  QString category;
  QString name;
  QString urlField;
};

struct Parsed {
  enum class Kind {
    Records,   // the text held fields (perhaps no complete record)
    Empty,     // nothing left after the line end: the default cams are due
    NotZipped  // a zipped list was expected and the magic is missing
  };
  Kind kind = Kind::Empty;
  std::vector<Record> records;
};

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// A list file larger than this is read up to its last whole line within it.
inline constexpr qint64 kMaxListSize = 16 * 1024 * 1024;

struct ReadResult {
  QByteArray bytes;  // what could be read; empty for a missing file
  QString problem;   // why the file was not read whole; empty when it was
};
ReadResult read(const QString& path);

// Splits the bytes of a list file into records. A last group of one or two
// fields is dropped; only a final CR LF is taken as the line end.
Parsed parse(QByteArrayView bytes, bool zipped);

// The bytes of list.dat (or, with zipped, of a zipped cam list) for these
// records; empty when there are none.
QByteArray encode(const std::vector<Record>& records, bool zipped = false);
// The same for the cams of a store, in store order.
QByteArray encode(const CamStore& store);

// Replaces path by bytes whole, or leaves the old file; empty bytes delete
// the file. A failure gives the system's reason.
atomicsave::Result write(const QString& path, const QByteArray& bytes);

}  // namespace listfile
