#pragma once

#include <QList>
#include <QString>

// One caption that lan.ini (section MAIN) may replace.
struct CaptionEntry {
  const char* key;       // key in section MAIN
  const char* target;    // object name of the menu action or control
  const char* design;    // caption without lan.ini
  const char* fallback;  // caption when lan.ini exists but the key is missing or empty
};

// In the order the loader reads them; LIST appears twice.
const QList<CaptionEntry>& captionTable();

struct Caption {
  QString target;
  QString text;
};

// The captions lan.ini at fileName gives, in table order. The texts are only
// ever shown, never run or opened.
QList<Caption> LoadLanguage(const QString& fileName);
