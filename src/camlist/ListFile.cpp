#include "camlist/ListFile.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cstring>

#include "camlist/CamStore.h"
#include "common/Cp1252.h"

namespace listfile {
namespace {

constexpr char kSep = char(0xFF);

// Fields are encoded straight into one buffer sized in advance: saving runs
// over every cam of what may be a very large list.
class Writer {
 public:
  void reserveRecord(const QString& category, const QString& name, const QString& urlField) {
    m_size += category.size() + name.size() + urlField.size() + 3;
  }
  void start() {
    m_out.resize(m_size);
    m_d = m_out.data();
  }
  void record(const QString& category, const QString& name, const QString& urlField) {
    field(category);
    field(name);
    field(urlField);
  }
  QByteArray take() { return std::move(m_out); }

 private:
  // A separator inside a field would shift every later record by one field,
  // so it is stored as a plain y.
  void field(const QString& text) {
    for (const QChar c : text) {
      const char16_t u = c.unicode();
      const char b = u < 0x80 ? char(u) : cp1252::encodeChar(c);
      *m_d++ = b == kSep ? 'y' : b;
    }
    *m_d++ = kSep;
  }

  qsizetype m_size = 0;
  QByteArray m_out;
  char* m_d = nullptr;
};

QByteArray finish(QByteArray body, bool zipped) {
  if (body.isEmpty()) return body;
  body.chop(1);  // the separator after the last field
  body.append("\r\n");
  if (zipped) body.prepend(kZipMagic);
  return body;
}

}  // namespace

QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

ReadResult read(const QString& path) {
  ReadResult result;
  QFile f(path);
  if (!f.exists()) return result;
  if (!f.open(QIODevice::ReadOnly)) {
    result.problem = f.errorString();
    return result;
  }
  result.bytes = f.read(kMaxListSize + 1);
  if (f.error() != QFileDevice::NoError) {
    // Whatever came before the fault is kept, up to its last whole line.
    result.problem = f.errorString();
  } else if (result.bytes.size() > kMaxListSize) {
    result.problem = QStringLiteral("larger than 16 MiB, only its beginning was read");
  } else {
    return result;
  }
  const qsizetype end = result.bytes.lastIndexOf("\r\n", kMaxListSize - 2);
  result.bytes.truncate(end < 0 ? 0 : end + 2);
  return result;
}

Parsed parse(QByteArrayView all, bool zipped) {
  Parsed result;
  if (all.endsWith("\r\n")) all.chop(2);
  if (zipped) {
    if (!all.startsWith(kZipMagic)) {
      result.kind = Parsed::Kind::NotZipped;
      return result;
    }
    all = all.sliced(4);
  }
  if (all.isEmpty()) return result;
  result.kind = Parsed::Kind::Records;
  result.records.reserve(size_t(std::count(all.begin(), all.end(), kSep) + 1) / 3);
  // Fields are decoded one by one from the bytes, so a large list is never
  // held as one long text as well.
  QString fields[3];
  int filled = 0;
  QHash<QByteArrayView, QString> categories;
  const char* from = all.data();
  const char* const end = from + all.size();
  for (;;) {
    const auto* cut = static_cast<const char*>(std::memchr(from, kSep, size_t(end - from)));
    const char* fieldEnd = cut ? cut : end;
    const QByteArrayView field(from, fieldEnd - from);
    if (filled == 0) {
      // Few categories, many cams: their names are shared, not copied.
      auto known = categories.constFind(field);
      if (known == categories.cend()) known = categories.insert(field, cp1252::decode(field));
      fields[filled++] = *known;
    } else {
      fields[filled++] = cp1252::decode(field);
    }
    if (filled == 3) {
      result.records.push_back({std::move(fields[0]), std::move(fields[1]), std::move(fields[2])});
      filled = 0;
    }
    if (!cut) break;
    from = cut + 1;
  }
  return result;
}

QByteArray encode(const std::vector<Record>& records, bool zipped) {
  Writer w;
  for (const Record& r : records) w.reserveRecord(r.category, r.name, r.urlField);
  w.start();
  for (const Record& r : records) w.record(r.category, r.name, r.urlField);
  return finish(w.take(), zipped);
}

QByteArray encode(const CamStore& store) {
  Writer w;
  for (size_t i = 0; i < store.size(); ++i)
    if (const CamNode* n = store.at(i); n->isCam())
      w.reserveRecord(n->parent->text, n->text, n->key);
  w.start();
  for (size_t i = 0; i < store.size(); ++i)
    if (const CamNode* n = store.at(i); n->isCam()) w.record(n->parent->text, n->text, n->key);
  return finish(w.take(), false);
}

atomicsave::Result write(const QString& path, const QByteArray& bytes) {
  if (bytes.isEmpty()) return atomicsave::remove(path);
  return atomicsave::save(path, bytes);
}

}  // namespace listfile
