#pragma once

#include <QString>
#include <optional>

class IniFile;

// The text-to-truth conversion used for stored settings: "True" and "False" in
// any case, or a number (0 is false, any other number true). Anything else,
// the empty text included, does not convert.
std::optional<bool> toTruth(const QString& text);
QString truthText(bool value);

// Section VIEW of pref.ini. A setting that is missing or does not convert
// stays unset, and the window keeps what it was created with.
struct ViewPrefs {
  std::optional<bool> list;
  std::optional<bool> toolBar;
  std::optional<bool> gotoBar;
  std::optional<bool> newOnly;
  QString tray;          // raw: a value that does not convert still turns the tray on
  QString originalSize;  // raw: applied only when not empty
  std::optional<bool> onTop;

  static ViewPrefs read(const IniFile& ini);
};

// What shutdown stores: every value is a menu tick.
struct ViewTicks {
  bool list = true;
  bool toolBar = true;
  bool gotoBar = true;
  bool newOnly = true;
  bool tray = true;
  bool originalSize = false;
  bool onTop = false;

  // Writes the seven keys in their stored order.
  void write(IniFile& ini) const;
};

// The tray block runs when TRAY is true or cannot be read.
inline bool trayWanted(const QString& raw) { return toTruth(raw).value_or(true); }

// Section FOLDERS: the folder the file dialogs showed last. Kept as
// percent-encoded UTF-8, since the file's own text is 8-bit and a path may
// hold any character.
QString readLastFolder(const IniFile& ini);
// An empty folder leaves the stored one.
void writeLastFolder(IniFile& ini, const QString& folder);
