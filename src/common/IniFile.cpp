/*
 * Splits an INI file into raw lines and keeps an index from section and key to line position, then
 * joins the lines again for saving. Both load() and the constructor end in parse(), which calls
 * reindex() to note each line's section and key and rebuild the index. Lookups trust those
 * positions, so whatever inserts or appends a line must reindex afterwards. A failed load travels
 * inside the object as a flag and a reason, which save() turns into its error. The free functions
 * at the end load the file afresh on each call.
 */
#include "common/IniFile.h"

#include <QFile>
#include <cerrno>

#include "common/Cp1252.h"

namespace {

constexpr char kEscapedCr = '\x0e';
constexpr char kEscapedLf = '\x0f';

QByteArray trimmedBlanks(QByteArrayView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.sliced(begin, end - begin).toByteArray();
}

QByteArray escapeLineBreaks(QByteArray bytes) {
  bytes.replace('\r', kEscapedCr);
  bytes.replace('\n', kEscapedLf);
  return bytes;
}

QString unescapeLineBreaks(QString text) {
  text.replace(QLatin1Char(kEscapedCr), QLatin1Char('\r'));
  text.replace(QLatin1Char(kEscapedLf), QLatin1Char('\n'));
  return text;
}

}  // namespace

IniFile::IniFile(const QByteArray& bytes) { parse(bytes); }

IniFile IniFile::load(const QString& path) {
  IniFile ini;
  QFile file(path);
  if (!file.exists()) return ini;
  const auto unreadable = [&ini](const QString& why) {
    ini.m_readable = false;
    ini.m_unreadable = why;
    return ini;
  };
  if (file.size() > kMaxFileSize) return unreadable(qt_error_string(EFBIG));
  if (!file.open(QIODevice::ReadOnly)) return unreadable(file.errorString());
  IniFile read = IniFile::read(file);
  // read() takes an empty chunk as the end and cannot tell it from a failure, so the file's own
  // error is checked here. The lines read so far are dropped for the still empty ini.
  if (read.m_readable && file.error() != QFileDevice::NoError)
    return unreadable(file.errorString());
  return read;
}

IniFile IniFile::read(QIODevice& device) {
  IniFile ini;
  // Room for what the file holds and one byte to see it grew, never the cap
  // for every small file.
  QByteArray bytes = device.read(qMin(device.size(), kMaxFileSize) + 1);
  // A device that reports size 0 gives one byte above and the rest here, in chunks of up to 64
  // KiB. Reading stops at one byte past the cap, which is enough to prove the file too large.
  while (bytes.size() <= kMaxFileSize && !device.atEnd()) {
    const QByteArray more = device.read(qMin<qint64>(64 * 1024, kMaxFileSize + 1 - bytes.size()));
    if (more.isEmpty()) break;
    bytes += more;
  }
  if (bytes.size() > kMaxFileSize) {
    ini.m_readable = false;
    ini.m_unreadable = qt_error_string(EFBIG);
    return ini;
  }
  ini.parse(bytes);
  return ini;
}

void IniFile::parse(const QByteArray& bytes) {
  m_lines.clear();
  QList<QByteArray> raw = bytes.split('\n');
  // "a=1\r\n" splits into "a=1\r" and an empty piece. Kept, that piece would become one more blank
  // line at each save, since toBytes() ends every line itself.
  if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();  // the final line end
  m_lines.reserve(raw.size());
  for (QByteArray& text : raw) {
    if (text.endsWith('\r')) text.chop(1);
    m_lines.append({std::move(text), {}, {}, false});
  }
  reindex();
}

void IniFile::reindex() {
  m_index.clear();
  QString section;
  for (qsizetype i = 0; i < m_lines.size(); ++i) {
    Line& line = m_lines[i];
    line.key.clear();
    line.isHeader = false;
    const QByteArray text = trimmedBlanks(line.text);
    if (text.startsWith('[')) {
      qsizetype close = text.indexOf(']');
      // An unclosed header takes the rest of its line as the name: "[abc" gives close = 4 and the
      // section "abc".
      if (close < 0) close = text.size();
      section = cp1252::decode(text.sliced(1, close - 1)).toLower();
      line.section = section;
      line.isHeader = true;
      continue;
    }
    line.section = section;
    const qsizetype eq = text.indexOf('=');
    // Lines without "=", with nothing before it, or starting with ";" keep their text but get no
    // key.
    if (eq <= 0 || text.startsWith(';')) continue;
    line.key = cp1252::decode(trimmedBlanks(text.first(eq))).toLower();
    if (line.key.isEmpty()) continue;
    const QString k = lookupKey(section, line.key);
    // The first of duplicate keys wins, for reading and for setting; later ones stay in the file
    // untouched.
    if (!m_index.contains(k)) m_index.insert(k, i);
  }
}

// Parsed names cannot hold a line feed, so as a separator it keeps "ab" + "c" apart from "a" +
// "bc".
QString IniFile::lookupKey(const QString& section, const QString& key) {
  return section.toLower() + QLatin1Char('\n') + key.toLower();
}

QString IniFile::value(const QString& section, const QString& key) const {
  const auto it = m_index.constFind(lookupKey(section, key));
  if (it == m_index.cend()) return {};
  const QByteArray& text = m_lines[*it].text;
  // Cuts at the first "=", so "k = a=b" reads as "a=b".
  const QByteArray value = trimmedBlanks(QByteArrayView(text).sliced(text.indexOf('=') + 1));
  return unescapeLineBreaks(cp1252::decode(value.first(qMin(value.size(), kMaxValueLength))));
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
  const QByteArray text = cp1252::encode(key) + '=' + escapeLineBreaks(cp1252::encode(value));
  const auto it = m_index.constFind(lookupKey(section, key));
  if (it != m_index.cend()) {
    // No reindex is needed: the line keeps its position, section and key.
    m_lines[*it].text = text;
    return;
  }
  const QString wanted = section.toLower();
  qsizetype header = -1;
  for (qsizetype i = 0; i < m_lines.size() && header < 0; ++i)
    if (m_lines[i].isHeader && m_lines[i].section == wanted) header = i;
  if (header < 0) {
    m_lines.append({QByteArray('[' + cp1252::encode(section) + ']'), {}, {}, true});
    m_lines.append({text, {}, {}, false});
  } else {
    // After the section's last non-blank line, so blank lines between sections stay put.
    qsizetype at = header + 1;
    // With "[A]", "k=1", a blank line and "[B]", at ends as 2, so the new key lands before the
    // blank line.
    for (qsizetype i = header + 1; i < m_lines.size() && !m_lines[i].isHeader; ++i)
      if (!trimmedBlanks(m_lines[i].text).isEmpty()) at = i + 1;
    m_lines.insert(at, {text, {}, {}, false});
  }
  reindex();
}

QByteArray IniFile::toBytes() const {
  QByteArray out;
  for (const Line& line : m_lines) out += line.text + "\r\n";
  return out;
}

atomicsave::Result IniFile::save(const QString& path) const {
  if (!m_readable) return {m_unreadable.isEmpty() ? qt_error_string(EIO) : m_unreadable};
  return atomicsave::save(path, toBytes());
}

QString GetFromINI(const QString& section, const QString& key, const QString& fileName) {
  return IniFile::load(fileName).value(section, key.toLower());
}

bool WriteToINI(const QString& section, const QString& key, const QString& value,
                const QString& fileName) {
  IniFile ini = IniFile::load(fileName);
  // A missing file counts as readable and goes on as an empty one; stopping here concerns only
  // files that exist but could not be loaded.
  if (!ini.isReadable()) return false;
  ini.setValue(section, key.toUpper(), value);
  return ini.save(fileName).ok();
}
