#include "common/StreamPrefs.h"

#include "common/IniFile.h"
#include "common/UserInfo.h"

namespace {

const QString kStreams = QStringLiteral("STREAMS");
const QString kUdp = QStringLiteral("udp");
const QString kTcp = QStringLiteral("tcp");

bool escaped(QChar c) {
  return c == QLatin1Char('%') || c == QLatin1Char('=') || c == QLatin1Char(';') ||
         c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char(' ') ||
         c.unicode() < 0x20 || c.unicode() == 0x7F;
}

int hexDigit(QChar c) {
  const ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

}  // namespace

// For example "a b=1" becomes "a%20b%3D1". The escaped characters all lie below 0x80, so two hex
// digits are enough; escaping "%" itself keeps the way back unambiguous.
QString StreamPrefs::keyOf(const QString& urlField) {
  QString out;
  out.reserve(urlField.size());
  for (const QChar c : urlField) {
    if (escaped(c))
      out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    else
      out += c;
  }
  return out;
}

QString StreamPrefs::fieldOfKey(const QString& key) {
  QString out;
  out.reserve(key.size());
  for (qsizetype i = 0; i < key.size(); ++i) {
    // A "%" without two hex digits after it is copied as it stands.
    if (key[i] == QLatin1Char('%') && i + 2 < key.size() && hexDigit(key[i + 1]) >= 0 &&
        hexDigit(key[i + 2]) >= 0) {
      out += QChar(hexDigit(key[i + 1]) * 16 + hexDigit(key[i + 2]));
      i += 2;
    } else {
      out += key[i];
    }
  }
  return out;
}

StreamPrefs StreamPrefs::read(const IniFile& ini, const QString& urlField) {
  const QString value = ini.value(kStreams, keyOf(urlField));
  StreamPrefs out;
  const qsizetype comma = value.indexOf(QLatin1Char(','));
  // Without a comma the index is -1 and left() returns the whole value, so a bare "udp" still
  // counts; anything else means TCP.
  out.udp = value.left(comma).trimmed().compare(kUdp, Qt::CaseInsensitive) == 0;
  if (comma >= 0) out.sub = userinfo::redact(value.mid(comma + 1).trimmed());
  return out;
}

void StreamPrefs::write(IniFile& ini, const QString& urlField, const StreamPrefs& prefs) {
  const QString key = keyOf(urlField);
  if (prefs.isEmpty()) {
    // Only an existing entry is cleared, so default choices for a cam without one leave the INI
    // untouched.
    if (!ini.value(kStreams, key).isEmpty()) ini.setValue(kStreams, key, QString());
    return;
  }
  const QString sub = userinfo::redact(prefs.sub.trimmed());
  ini.setValue(kStreams, key, (prefs.udp ? kUdp : kTcp) + QLatin1Char(',') + sub);
}
