/*
 * Converts preferences between IniFile text and typed values; view settings are read with TRAY and
 * OSIZE left as raw text, and all of them are written back as True or False.
 */
#include "app/Preferences.h"

#include <QUrl>
#include <cmath>

#include "common/IniFile.h"

namespace {
const QString kView = QStringLiteral("VIEW");
}

// Spaces around the text are ignored: " TRUE " and "-1" give true, "0.0" gives false, "yes" gives
// no value.
std::optional<bool> toTruth(const QString& text) {
  const QString t = text.trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  bool ok = false;
  const double number = t.toDouble(&ok);
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return number != 0.0;
}

QString truthText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

ViewPrefs ViewPrefs::read(const IniFile& ini) {
  ViewPrefs p;
  const auto get = [&](const char* key) { return ini.value(kView, QLatin1String(key)); };
  p.list = toTruth(get("list"));
  p.toolBar = toTruth(get("tb"));
  p.gotoBar = toTruth(get("goto"));
  p.newOnly = toTruth(get("new"));
  p.tray = get("tray");
  p.originalSize = get("osize");
  p.onTop = toTruth(get("ontop"));
  return p;
}

void ViewTicks::write(IniFile& ini) const {
  const auto put = [&](const char* key, bool v) {
    ini.setValue(kView, QLatin1String(key), truthText(v));
  };
  put("LIST", list);
  put("TB", toolBar);
  put("GOTO", gotoBar);
  put("NEW", newOnly);
  put("TRAY", tray);
  put("OSIZE", originalSize);
  put("ONTOP", onTop);
}

// Percent-encoded text is plain ASCII, so toLatin1 loses nothing before the decoded bytes are read
// as UTF-8.
QString readLastFolder(const IniFile& ini) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(
      ini.value(QStringLiteral("FOLDERS"), QStringLiteral("LAST")).toLatin1()));
}

// Slashes stay readable: "/a b/é" is stored as "/a%20b/%C3%A9".
void writeLastFolder(IniFile& ini, const QString& folder) {
  if (folder.isEmpty()) return;
  ini.setValue(QStringLiteral("FOLDERS"), QStringLiteral("LAST"),
               QString::fromLatin1(QUrl::toPercentEncoding(folder, "/")));
}
