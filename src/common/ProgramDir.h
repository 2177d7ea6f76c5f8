#pragma once

#include <QString>

// The program directory holds the cam list, preferences, language file and
// temporary pictures: $OVISTO_HOME when set, else ~/.local/share/ovisto.
namespace programdir {

// Absolute path without a trailing slash; the folder is created when missing.
QString path();

// path() joined with one separator.
QString file(const QString& name);

}  // namespace programdir

// True when the file's length can be read.
bool FileExists(const QString& path);
