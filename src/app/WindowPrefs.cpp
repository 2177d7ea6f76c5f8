#include "app/WindowPrefs.h"

#include <algorithm>

#include "app/Preferences.h"
#include "common/IniFile.h"

namespace {

const QString kWindow = QStringLiteral("WINDOW");
constexpr int kMaxPeriod = 32767;
constexpr int kMaxExtent = 100000;  // far beyond any screen; guards against absurd values

std::optional<int> whole(const QString& text, int low, int high) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

WindowPrefs WindowPrefs::read(const IniFile& ini) {
  WindowPrefs p;
  const auto get = [&](const char* key) { return ini.value(kWindow, QLatin1String(key)); };
  const auto left = whole(get("left"), -kMaxExtent, kMaxExtent);
  const auto top = whole(get("top"), -kMaxExtent, kMaxExtent);
  const auto width = whole(get("width"), 1, kMaxExtent);
  const auto height = whole(get("height"), 1, kMaxExtent);
  if (left && top && width && height) p.geometry = QRect(*left, *top, *width, *height);
  p.maximized = toTruth(get("maximized")).value_or(false);
  p.listWidth = whole(get("listwidth"), 1, kMaxExtent);
  p.period = whole(get("period"), 1, kMaxPeriod);
  p.cam = get("cam");
  p.keepAspect = toTruth(get("aspect"));
  return p;
}

void WindowPrefs::write(IniFile& ini) const {
  const auto put = [&](const char* key, const QString& value) {
    ini.setValue(kWindow, QLatin1String(key), value);
  };
  if (geometry) {
    put("LEFT", QString::number(geometry->x()));
    put("TOP", QString::number(geometry->y()));
    put("WIDTH", QString::number(geometry->width()));
    put("HEIGHT", QString::number(geometry->height()));
  }
  put("MAXIMIZED", truthText(maximized));
  if (listWidth) put("LISTWIDTH", QString::number(*listWidth));
  if (period) put("PERIOD", QString::number(*period));
  put("CAM", cam);
  if (keepAspect) put("ASPECT", truthText(*keepAspect));
}

QRect clampToScreen(const QRect& window, const QRect& available) {
  if (available.isEmpty()) return window;
  QRect r(window.topLeft(), window.size().boundedTo(available.size()));
  r.moveLeft(std::clamp(r.x(), available.left(), available.right() - r.width() + 1));
  r.moveTop(std::clamp(r.y(), available.top(), available.bottom() - r.height() + 1));
  return r;
}
