/*
 * Loads and stores the wall's settings in one section of an IniFile. read() leaves a period that
 * does not parse or is out of range unset, then collects the cams from numbered keys and asks
 * nameOf for their names. write() stores the cams' URLs but not their names, so names are looked
 * up anew at each load. Both keep to kMaxTiles cams.
 */
#include "wall/WallPrefs.h"

#include "common/IniFile.h"
#include "common/WindowGeometry.h"

namespace {

const QString kWall = QStringLiteral("WALL");
// However large a COUNT claims to be, no more keys than this are read.
constexpr int kMaxKeys = 1000;

QString urlKey(int i) { return QStringLiteral("URL") + QString::number(i); }

bool truth(const QString& text) {
  const QString t = text.trimmed();
  return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

}  // namespace

WallPrefs WallPrefs::read(const IniFile& ini,
                          const std::function<QString(const QString& url)>& nameOf) {
  WallPrefs p;
  p.open = truth(ini.value(kWall, QStringLiteral("open")));
  bool ok = false;
  const int period = ini.value(kWall, QStringLiteral("period")).trimmed().toInt(&ok);
  if (ok && period >= 1 && period <= 32767) p.period = period;
  p.geometry = windowgeometry::read(ini, kWall);

  const int stated = ini.value(kWall, QStringLiteral("count")).trimmed().toInt(&ok);
  const bool counted = ok && stated >= 0;
  const int keys = counted ? std::min(stated, kMaxKeys) : kMaxKeys;
  // An empty URL or an unknown cam uses up a key but no tile: with a COUNT of 3 and URL1 empty,
  // URL0 and URL2 are still read.
  for (int i = 0; i < keys && p.cams.size() < kMaxTiles; ++i) {
    const QString url = ini.value(kWall, urlKey(i));
    if (url.isEmpty()) {
      if (!counted) break;  // without a count, the list ends at the first gap
      continue;
    }
    // Without a nameOf function every name is empty, so no cam is kept.
    const QString name = nameOf ? nameOf(url) : QString();
    if (!name.isEmpty()) p.cams.append({name, url});
  }
  return p;
}

void WallPrefs::write(IniFile& ini) const {
  ini.setValue(kWall, QStringLiteral("OPEN"),
               open ? QStringLiteral("True") : QStringLiteral("False"));
  // An unset period or geometry is not written, which leaves what the file already holds.
  if (period) ini.setValue(kWall, QStringLiteral("PERIOD"), QString::number(*period));
  if (geometry) windowgeometry::write(ini, kWall, *geometry);
  // Must be read before COUNT is overwritten below: when 5 stored cams become 3, it is the old 5
  // that gets URL3 and URL4 emptied.
  const QString before = ini.value(kWall, QStringLiteral("count"));
  bool ok = false;
  const int old = before.trimmed().toInt(&ok);
  const int count = int(std::min<qsizetype>(cams.size(), kMaxTiles));
  ini.setValue(kWall, QStringLiteral("COUNT"), QString::number(count));
  for (int i = 0; i < count; ++i) ini.setValue(kWall, urlKey(i), cams[i].url);
  // Entries of a longer wall stored before go, so they cannot come back.
  for (int i = count; ok && i < std::min(old, kMaxKeys); ++i)
    if (!ini.value(kWall, urlKey(i)).isEmpty()) ini.setValue(kWall, urlKey(i), QString());
}
