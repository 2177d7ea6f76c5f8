#pragma once

#include <QString>

// History keys: "address ÿ Last-Modified ÿ digits" for a fetched picture,
// "ÿ digits" for an opened file, empty for a movie frame. The digits only keep
// keys unique.
namespace historykey {

inline QChar separator() { return QChar(0xFF); }

QString forFetch(const QString& address, const QString& lastModified);
QString forOpenedFile();

// Part before the first separator; empty when the key has none.
QString address(const QString& key);
// Part between the first and second separator.
QString lastModified(const QString& key);
bool hasAddress(const QString& key);

}  // namespace historykey
