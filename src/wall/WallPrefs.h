#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

class IniFile;

// One cam on the wall: the name it shows and its URL field.
struct WallCam {
  QString name;
  QString url;
  friend bool operator==(const WallCam&, const WallCam&) = default;
};

// Section WALL of pref.ini: OPEN, PERIOD, COUNT and URL0, URL1, ...
struct WallPrefs {
  static constexpr int kMaxTiles = 64;

  bool open = false;
  std::optional<int> period;  // seconds, 1 to 32767
  QList<WallCam> cams;
  std::optional<QRect> geometry;  // LEFT, TOP, WIDTH, HEIGHT: the normal frame-less geometry

  // Loads what it can: a COUNT that does not read means "as many URLn as
  // follow one another", cams that nameOf does not know (it returns an empty
  // name) are dropped, and so is everything past kMaxTiles.
  static WallPrefs read(const IniFile& ini,
                        const std::function<QString(const QString& url)>& nameOf);
  void write(IniFile& ini) const;
};
