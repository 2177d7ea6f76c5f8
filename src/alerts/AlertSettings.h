#pragma once

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTime>

#include "alerts/ChangeDetector.h"

class IniFile;

// What one cam alerts on. Everything is off until the user turns it on.
struct AlertSettings {
  QString urlField;  // the cam's key, as the cam list keeps it

  bool onChange = false;
  Sensitivity sensitivity = Sensitivity::Medium;
  QRectF region;         // fractions of the picture; empty watches all of it
  bool useMask = false;  // the cam's mask file limits the watched cells too
  QTime quietFrom;       // no change alerts from here ...
  QTime quietUntil;      // ... to here (across midnight when earlier); both invalid: none
  int holdSeconds = 60;  // after a change alert, the next waits this long

  bool onDown = false;
  int downMinutes = 5;  // failed fetches this long make one "down" alert

  bool inQuietHours(const QTime& at) const;
  bool operator==(const AlertSettings&) const = default;
};

// The [ALERTS] section of pref.ini: COUNT, then one key set per cam, indexed
// from 0 as the favorites are (URL[0], CHANGE[0], ...).
namespace alertstore {

QList<AlertSettings> read(const IniFile& ini);
// Replaces the section's key set; keys above the new count are left, unread.
void write(IniFile& ini, const QList<AlertSettings>& cams);

// The settings for one cam, or the defaults for it.
AlertSettings find(const QList<AlertSettings>& cams, const QString& urlField);

}  // namespace alertstore
