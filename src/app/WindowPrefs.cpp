/*
 * Moves the main window's state between the struct and one section of an ini file. Reading leaves
 * a missing value unset, except maximized, which falls back to false; writing skips unset
 * optionals, so the entry already in the file stays. Keys are read in lower case and written in
 * upper case, so the round trip needs IniFile to ignore case.
 */
#include "app/WindowPrefs.h"

#include <algorithm>

#include "app/Preferences.h"
#include "common/IniFile.h"

namespace {

const QString kWindow = QStringLiteral("WINDOW");
constexpr int kMaxPeriod = 32767;
constexpr int kMaxExtent = 100000;  // far beyond any screen

}  // namespace

WindowPrefs WindowPrefs::read(const IniFile& ini) {
  WindowPrefs p;
  const auto get = [&](const char* key) { return ini.value(kWindow, QLatin1String(key)); };
  p.geometry = windowgeometry::read(ini, kWindow);
  p.maximized = toTruth(get("maximized")).value_or(false);
  p.listWidth = wholeValue(get("listwidth"), 1, kMaxExtent);
  p.period = wholeValue(get("period"), 1, kMaxPeriod);
  p.cam = get("cam");
  p.keepAspect = toTruth(get("aspect"));
  return p;
}

void WindowPrefs::write(IniFile& ini) const {
  const auto put = [&](const char* key, const QString& value) {
    ini.setValue(kWindow, QLatin1String(key), value);
  };
  if (geometry) windowgeometry::write(ini, kWindow, *geometry);
  put("MAXIMIZED", truthText(maximized));
  if (listWidth) put("LISTWIDTH", QString::number(*listWidth));
  if (period) put("PERIOD", QString::number(*period));
  put("CAM", cam);
  if (keepAspect) put("ASPECT", truthText(*keepAspect));
}
