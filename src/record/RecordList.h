#pragma once

#include <QList>
#include <QString>

class IniFile;

// The recorded cams and the recording settings, kept in pref.ini's section
// RECORD: COUNT, NAME[i], URL[i] and PERIOD[i] (seconds; 0 keeps every new
// picture) as the favorites are kept, FOLDER (empty: "recordings" in the
// program directory), DAYS and GB (the budget for all cams together).
struct RecordList {
  struct Cam {
    QString name;
    QString urlField;
    int periodSeconds = 0;
    bool operator==(const Cam&) const = default;
  };
  QList<Cam> cams;
  QString folder;
  int days = 30;
  double gigabytes = 5;

  static RecordList read(const IniFile& ini);
  // Writes the section; keys of cams no longer listed are emptied.
  void write(IniFile& ini) const;

  // The folder recordings go to.
  QString root() const;
  qsizetype indexOf(const QString& urlField) const;
};
