/*
 * Saves a window's rectangle as four INI numbers, reads it back, and fits a rectangle onto a
 * screen. read() checks only the range of the numbers; fitting to the screens present is the
 * separate step onScreen(), which hands the chosen screen's free area to clampToScreen().
 */
#include "common/WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "common/IniFile.h"

namespace windowgeometry {

namespace {

constexpr int kMaxExtent = 100000;  // far beyond any screen; guards against absurd values

}  // namespace

std::optional<QRect> read(const IniFile& ini, const QString& section) {
  const auto get = [&](const char* key) { return ini.value(section, QLatin1String(key)); };
  // Negative positions are valid, since a monitor may lie left of or above the primary one.
  const auto left = wholeValue(get("left"), -kMaxExtent, kMaxExtent);
  const auto top = wholeValue(get("top"), -kMaxExtent, kMaxExtent);
  const auto width = wholeValue(get("width"), 1, kMaxExtent);
  const auto height = wholeValue(get("height"), 1, kMaxExtent);
  if (!left || !top || !width || !height) return std::nullopt;
  return QRect(*left, *top, *width, *height);
}

void write(IniFile& ini, const QString& section, const QRect& geometry) {
  ini.setValue(section, QStringLiteral("LEFT"), QString::number(geometry.x()));
  ini.setValue(section, QStringLiteral("TOP"), QString::number(geometry.y()));
  ini.setValue(section, QStringLiteral("WIDTH"), QString::number(geometry.width()));
  ini.setValue(section, QStringLiteral("HEIGHT"), QString::number(geometry.height()));
}

QRect clampToScreen(const QRect& window, const QRect& available) {
  if (available.isEmpty()) return window;
  // Shrinking comes first: std::clamp needs a lower bound no greater than the upper one, which
  // holds only once the window fits. QRect::right() is left + width - 1, hence the + 1: a window
  // 800 wide on columns 0 to 1919 may start at 1120 at most.
  QRect r(window.topLeft(), window.size().boundedTo(available.size()));
  r.moveLeft(std::clamp(r.x(), available.left(), available.right() - r.width() + 1));
  r.moveTop(std::clamp(r.y(), available.top(), available.bottom() - r.height() + 1));
  return r;
}

QRect onScreen(const QRect& window) {
  const QScreen* screen = QGuiApplication::screenAt(window.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? clampToScreen(window, screen->availableGeometry()) : window;
}

}  // namespace windowgeometry
