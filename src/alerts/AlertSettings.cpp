/*
 * Turns the cams' alert settings into numbered keys of one ini section and back, and tells whether
 * a time falls in a cam's quiet hours. The helpers for flags, sensitivity, region and quiet hours
 * come in pairs, one writing the text and one parsing it, and a change to one needs the same
 * change in the other. Parsing reports no errors: text that cannot be used falls back to a
 * default, so one bad value does not cost the cam its other settings. The URL field identifies a
 * cam, and entries without one are skipped in both directions.
 */
#include "alerts/AlertSettings.h"

#include "common/IniFile.h"

namespace {

const QString kSection = QStringLiteral("ALERTS");
constexpr int kMaxCams = 10000;
constexpr int kMaxHoldSeconds = 24 * 3600;
constexpr int kMaxDownMinutes = 7 * 24 * 60;

QString indexed(const char* key, int i) {
  return QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i);
}

QString truthText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// Any other text, empty included, counts as off.
bool truthOf(const QString& text) {
  return text.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

QString sensitivityText(Sensitivity s) {
  switch (s) {
    case Sensitivity::Low:
      return QStringLiteral("low");
    case Sensitivity::High:
      return QStringLiteral("high");
    case Sensitivity::Medium:
      break;
  }
  return QStringLiteral("medium");
}

// Unknown text gives Medium, the same default as in AlertSettings.
Sensitivity sensitivityOf(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t == QLatin1String("low")) return Sensitivity::Low;
  if (t == QLatin1String("high")) return Sensitivity::High;
  return Sensitivity::Medium;
}

// "x,y,w,h" in fractions of the picture; anything else watches all of it.
QRectF regionOf(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 4) return {};
  double v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = parts[i].trimmed().toDouble(&ok);
    if (!ok || v[i] < 0 || v[i] > 1) return {};
  }
  const QRectF r(v[0], v[1], v[2], v[3]);
  // Each number can be in range while the rectangle still leaves the picture: "0.6,0,0.6,1" ends
  // at 1.2 and is refused. The 1e-9 forgives a sum that lands just above 1 through floating-point
  // rounding.
  return r.right() <= 1.0 + 1e-9 && r.bottom() <= 1.0 + 1e-9 ? r : QRectF();
}

QString regionText(const QRectF& r) {
  // The empty text splits into one part, not four, so regionOf reads it back as the whole picture.
  if (r.isEmpty()) return {};
  return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// "22:00-06:30"; anything else is no quiet hours.
void quietOf(const QString& text, AlertSettings& s) {
  const QStringList parts = text.trimmed().split(QLatin1Char('-'));
  if (parts.size() != 2) return;
  const QTime from = QTime::fromString(parts[0].trimmed(), QStringLiteral("HH:mm"));
  const QTime until = QTime::fromString(parts[1].trimmed(), QStringLiteral("HH:mm"));
  // Both ends are set together or not at all, so a half-readable text such as "22:00-x" leaves the
  // hours as they were.
  if (!from.isValid() || !until.isValid()) return;
  s.quietFrom = from;
  s.quietUntil = until;
}

QString quietText(const AlertSettings& s) {
  if (!s.quietFrom.isValid() || !s.quietUntil.isValid()) return {};
  return s.quietFrom.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') +
         s.quietUntil.toString(QStringLiteral("HH:mm"));
}

int numberOf(const QString& text, int fallback, int low, int high) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  // A number out of range is pulled to the nearest limit, while text that is no number gives the
  // fallback. For DOWNAFTER, "0" becomes 1 and "abc" becomes 5.
  return ok ? std::clamp(v, low, high) : fallback;
}

}  // namespace

bool AlertSettings::inQuietHours(const QTime& at) const {
  // Equal ends mean no quiet hours, not a whole quiet day.
  if (!quietFrom.isValid() || !quietUntil.isValid() || quietFrom == quietUntil) return false;
  // The start belongs to the quiet hours and the end does not. For 22:00-06:30 the start is the
  // later one, so the last line decides: 23:00 and 06:29 are quiet, 06:30 and noon are not.
  if (quietFrom < quietUntil) return at >= quietFrom && at < quietUntil;
  return at >= quietFrom || at < quietUntil;
}

namespace alertstore {

QList<AlertSettings> read(const IniFile& ini) {
  QList<AlertSettings> cams;
  const int count = numberOf(ini.value(kSection, QStringLiteral("COUNT")), 0, 0, kMaxCams);
  for (int i = 0; i < count; ++i) {
    AlertSettings s;
    s.urlField = ini.value(kSection, indexed("URL", i));
    // A gap in the numbering loses only its own entry; later indexes are still read.
    if (s.urlField.isEmpty()) continue;
    s.onChange = truthOf(ini.value(kSection, indexed("CHANGE", i)));
    s.sensitivity = sensitivityOf(ini.value(kSection, indexed("SENSITIVITY", i)));
    s.region = regionOf(ini.value(kSection, indexed("REGION", i)));
    s.useMask = truthOf(ini.value(kSection, indexed("MASK", i)));
    quietOf(ini.value(kSection, indexed("QUIET", i)), s);
    // The fallbacks 60 and 5 repeat the defaults in AlertSettings and must change with them. A
    // hold may be 0, but the down time is at least 1 minute.
    s.holdSeconds = numberOf(ini.value(kSection, indexed("HOLD", i)), 60, 0, kMaxHoldSeconds);
    s.onDown = truthOf(ini.value(kSection, indexed("DOWN", i)));
    s.downMinutes = numberOf(ini.value(kSection, indexed("DOWNAFTER", i)), 5, 1, kMaxDownMinutes);
    cams.append(s);
  }
  return cams;
}

void write(IniFile& ini, const QList<AlertSettings>& cams) {
  // Counts the cams written, not their place in the list, so a skipped one leaves no gap. Of three
  // cams with the second lacking a URL, the others get 0 and 1, and COUNT is 2.
  int i = 0;
  for (const AlertSettings& s : cams) {
    if (s.urlField.isEmpty()) continue;
    ini.setValue(kSection, indexed("URL", i), s.urlField);
    ini.setValue(kSection, indexed("CHANGE", i), truthText(s.onChange));
    ini.setValue(kSection, indexed("SENSITIVITY", i), sensitivityText(s.sensitivity));
    ini.setValue(kSection, indexed("REGION", i), regionText(s.region));
    ini.setValue(kSection, indexed("MASK", i), truthText(s.useMask));
    ini.setValue(kSection, indexed("QUIET", i), quietText(s));
    ini.setValue(kSection, indexed("HOLD", i), QString::number(s.holdSeconds));
    ini.setValue(kSection, indexed("DOWN", i), truthText(s.onDown));
    ini.setValue(kSection, indexed("DOWNAFTER", i), QString::number(s.downMinutes));
    ++i;
  }
  ini.setValue(kSection, QStringLiteral("COUNT"), QString::number(i));
}

AlertSettings find(const QList<AlertSettings>& cams, const QString& urlField) {
  // The first match wins if a URL is listed twice.
  for (const AlertSettings& s : cams)
    if (s.urlField == urlField) return s;
  AlertSettings fresh;
  // The key is filled in because write would skip settings without it.
  fresh.urlField = urlField;
  return fresh;
}

}  // namespace alertstore
