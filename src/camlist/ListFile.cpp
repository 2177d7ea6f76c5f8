#include "camlist/ListFile.h"

#include <QFile>
#include <QSaveFile>

#include "camlist/CamStore.h"
#include "common/Cp1252.h"

namespace listfile {
namespace {

constexpr char kSep = char(0xFF);

// A separator inside a field would shift every later record by one field,
// so it is stored as a plain y.
void appendField(QByteArray& out, const QString& field) {
  const qsizetype start = out.size();
  out.append(cp1252::encode(field));
  for (qsizetype i = start; i < out.size(); ++i)
    if (out[i] == kSep) out[i] = 'y';
  out.append(kSep);
}

void appendRecord(QByteArray& out, const QString& category, const QString& name,
                  const QString& urlField) {
  appendField(out, category);
  appendField(out, name);
  appendField(out, urlField);
}

QByteArray finish(QByteArray body, bool zipped) {
  if (body.isEmpty()) return body;
  body.chop(1);  // the separator after the last field
  body.append("\r\n");
  if (zipped) body.prepend(kZipMagic);
  return body;
}

}  // namespace

QString readText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return cp1252::decode(f.readAll());
}

Parsed parse(QString text, bool zipped) {
  Parsed result;
  if (text.endsWith(QLatin1String("\r\n"))) text.chop(2);
  if (zipped) {
    if (!text.startsWith(QLatin1String(kZipMagic))) {
      result.kind = Parsed::Kind::NotZipped;
      return result;
    }
    text.remove(0, 4);
  }
  if (text.isEmpty()) return result;
  result.kind = Parsed::Kind::Records;
  const QStringView all(text);
  QString fields[3];
  int filled = 0;
  qsizetype from = 0;
  for (;;) {
    const qsizetype cut = all.indexOf(camlist::kSeparator, from);
    const qsizetype end = cut < 0 ? all.size() : cut;
    fields[filled++] = all.mid(from, end - from).toString();
    if (filled == 3) {
      result.records.push_back({std::move(fields[0]), std::move(fields[1]), std::move(fields[2])});
      filled = 0;
    }
    if (cut < 0) break;
    from = cut + 1;
  }
  return result;
}

QByteArray encode(const std::vector<Record>& records, bool zipped) {
  QByteArray out;
  for (const Record& r : records) appendRecord(out, r.category, r.name, r.urlField);
  return finish(std::move(out), zipped);
}

QByteArray encode(const CamStore& store) {
  QByteArray out;
  out.reserve(qsizetype(store.camCount()) * 96);
  for (size_t i = 0; i < store.size(); ++i) {
    const CamNode* n = store.at(i);
    if (n->isCam()) appendRecord(out, n->parent->text, n->text, n->key);
  }
  return finish(std::move(out), false);
}

bool write(const QString& path, const QByteArray& bytes) {
  if (bytes.isEmpty()) return QFile::remove(path) || !QFile::exists(path);
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

}  // namespace listfile
