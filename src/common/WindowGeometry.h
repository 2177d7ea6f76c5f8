#pragma once

#include <QRect>
#include <QString>
#include <optional>

class IniFile;

// A window's place and size in a section of pref.ini: LEFT, TOP, WIDTH and
// HEIGHT in pixels. Values that do not read, or that lie absurdly far out,
// give nothing.
namespace windowgeometry {

std::optional<QRect> read(const IniFile& ini, const QString& section);
void write(IniFile& ini, const QString& section, const QRect& geometry);

// The window moved and shrunk as needed to lie inside the screen's available area.
QRect clampToScreen(const QRect& window, const QRect& available);

// The same, on the screen under the window's centre (else the primary one).
QRect onScreen(const QRect& window);

}  // namespace windowgeometry
