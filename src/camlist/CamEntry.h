#pragma once

#include <QChar>
#include <QString>

// One cam as the rest of the program handles it.
struct CamEntry {
  QString Category;
  QString Name;
  QString Url;    // web address of the still image
  QString Extra;  // extra request header text, usually empty

  // Url alone, or Url, character 1 and Extra when Extra is not empty.
  QString urlField() const;
  // Splits a URL field at its first character 1.
  static CamEntry fromUrlField(const QString& urlField);
};

namespace camlist {

// Separates the fields of list files and the category from the name in paths.
inline constexpr QChar kSeparator = QChar(0xFF);
// Separates the address from the extra header text inside a URL field.
inline constexpr QChar kExtraMarker = QChar(0x01);

QString makeUrlField(const QString& url, const QString& extra);

}  // namespace camlist
