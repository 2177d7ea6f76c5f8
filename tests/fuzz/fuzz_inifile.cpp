// The INI module keeps a file as its own bytes: a file with CR LF line ends is
// written back unchanged, writing one key changes only that key's line (or adds
// it, with its section), and what was written reads back after a save.
#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzCheck.h"
#include "common/Cp1252.h"
#include "common/IniFile.h"

namespace {

QString text(FuzzedDataProvider& in, size_t most) {
  return cp1252::decode(QByteArray::fromStdString(in.ConsumeRandomLengthString(most)));
}

bool crLfThroughout(const QByteArray& bytes) {
  if (!bytes.isEmpty() && !bytes.endsWith("\r\n")) return false;
  for (qsizetype i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  return true;
}

// A section or key as the program names them: one line, no brackets in a
// section, no '=' or surrounding blanks in a key, not taken for a comment.
QString sectionName(QString s) {
  for (const QChar c : {u']', u'\r', u'\n'}) s.remove(c);
  return s;
}
QString keyName(QString k) {
  for (const QChar c : {u'=', u'\r', u'\n', u' ', u'\t'}) k.remove(c);
  if (k.isEmpty() || k.startsWith(u'[') || k.startsWith(u';')) k.prepend(u'k');
  return k;
}

// What value() gives for a value written with setValue().
QString readBack(const QString& value) {
  qsizetype begin = 0;
  qsizetype end = value.size();
  auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (begin < end && blank(value[begin])) ++begin;
  while (end > begin && blank(value[end - 1])) --end;
  QString v = value.mid(begin, end - begin).left(IniFile::kMaxValueLength);
  v.replace(QChar(0x0E), u'\r');
  v.replace(QChar(0x0F), u'\n');
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const QString section = sectionName(text(in, 20));
  const QString key = keyName(text(in, 20));
  const QString value = text(in, 1000);
  const QByteArray bytes = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());

  const IniFile ini(bytes);
  const QByteArray saved = ini.toBytes();
  FUZZ_CHECK(IniFile(saved).toBytes() == saved);
  if (crLfThroughout(bytes)) FUZZ_CHECK(saved == bytes);

  IniFile changed(bytes);
  changed.setValue(section, key, value);
  FUZZ_CHECK(changed.value(section, key) == readBack(value));
  const QByteArray after = changed.toBytes();
  FUZZ_CHECK(IniFile(after).value(section, key) == readBack(value));

  // Every other line stays as it was: the lines differ in one place only, where
  // one line was replaced, or the key (perhaps after a new section header) added.
  const QList<QByteArray> before = saved.split('\n');
  const QList<QByteArray> now = after.split('\n');
  qsizetype head = 0;
  while (head < before.size() && head < now.size() && before[head] == now[head]) ++head;
  qsizetype tail = 0;
  while (tail < before.size() - head && tail < now.size() - head &&
         before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  const qsizetype removed = before.size() - head - tail;
  const qsizetype added = now.size() - head - tail;
  FUZZ_CHECK(removed <= 1);
  FUZZ_CHECK(added <= 2);
  if (removed == 1) FUZZ_CHECK(added == 1);
  return 0;
}
