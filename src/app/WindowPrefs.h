#pragma once

#include <QRect>
#include <QString>
#include <optional>

#include "common/WindowGeometry.h"

class IniFile;

// Section WINDOW of pref.ini: how the main window looked when the program
// ended. Pixels for places and sizes, seconds for the period. A value that is
// missing or does not read stays unset and the window keeps its own.
struct WindowPrefs {
  std::optional<QRect> geometry;  // the normal (not maximised) frame-less geometry
  bool maximized = false;
  std::optional<int> listWidth;  // the cam tree column, at the splitter
  std::optional<int> period;     // refresh period, 1 to 32767
  QString cam;                   // URL field of the last cam shown
  std::optional<bool> keepAspect;

  static WindowPrefs read(const IniFile& ini);
  void write(IniFile& ini) const;
};

using windowgeometry::clampToScreen;
