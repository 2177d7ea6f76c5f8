/*
 * Loads and saves the recorded cams and their settings as numbered keys in an ini section. read()
 * starts from the struct's defaults and replaces only what parses, while write() also blanks the
 * keys of cams that are gone. A cam is identified by its urlField, which is how indexOf() finds
 * it.
 */
#include "record/RecordList.h"

#include "common/IniFile.h"
#include "record/RecordStore.h"

namespace {

const QString kSection = QStringLiteral("RECORD");

QString indexed(const char* word, qsizetype i) {
  return QStringLiteral("%1[%2]").arg(QLatin1String(word)).arg(i);
}

}  // namespace

RecordList RecordList::read(const IniFile& ini) {
  RecordList out;
  bool ok = false;
  const int count = ini.value(kSection, QStringLiteral("COUNT")).toInt(&ok);
  // A missing or unreadable COUNT reads no cams, and the cap bounds the loop if the number is
  // absurd.
  for (int i = 0; ok && i < count && i < 10000; ++i) {
    Cam cam{ini.value(kSection, indexed("NAME", i)), ini.value(kSection, indexed("URL", i)),
            std::max(0, ini.value(kSection, indexed("PERIOD", i)).toInt())};
    // Entries without a URL are dropped, and of two with the same URL the first is kept.
    if (!cam.urlField.isEmpty() && out.indexOf(cam.urlField) < 0) out.cams << cam;
  }
  out.folder = ini.value(kSection, QStringLiteral("FOLDER"));
  const int days = ini.value(kSection, QStringLiteral("DAYS")).toInt(&ok);
  if (ok && days >= 0) out.days = days;
  const double gb = ini.value(kSection, QStringLiteral("GB")).toDouble(&ok);
  if (ok && gb >= 0) out.gigabytes = gb;
  return out;
}

void RecordList::write(IniFile& ini) const {
  bool ok = false;
  // Read before COUNT is overwritten: if five cams were stored and three remain, the keys 3 and 4
  // are emptied.
  const int old = ini.value(kSection, QStringLiteral("COUNT")).toInt(&ok);
  ini.setValue(kSection, QStringLiteral("COUNT"), QString::number(cams.size()));
  for (qsizetype i = 0; i < std::max<qsizetype>(cams.size(), ok ? old : 0); ++i) {
    const bool listed = i < cams.size();
    ini.setValue(kSection, indexed("NAME", i), listed ? cams[i].name : QString());
    ini.setValue(kSection, indexed("URL", i), listed ? cams[i].urlField : QString());
    ini.setValue(kSection, indexed("PERIOD", i),
                 listed ? QString::number(cams[i].periodSeconds) : QString());
  }
  ini.setValue(kSection, QStringLiteral("FOLDER"), folder);
  ini.setValue(kSection, QStringLiteral("DAYS"), QString::number(days));
  ini.setValue(kSection, QStringLiteral("GB"), QString::number(gigabytes));
}

QString RecordList::root() const { return folder.isEmpty() ? recordstore::defaultRoot() : folder; }

qsizetype RecordList::indexOf(const QString& urlField) const {
  for (qsizetype i = 0; i < cams.size(); ++i)
    if (cams[i].urlField == urlField) return i;
  return -1;
}
