#pragma once

#include <QStringList>

// `ovisto --timelapse FOLDER --out FILE [--fps N] [--from ISO-TIME] [--to ISO-TIME]`:
// exports without a window, progress on standard error.
namespace timelapsecommand {

// True when the arguments (without the program's path) ask for an export.
bool wanted(const QStringList& arguments);

// Runs it; 0 with the file written, 1 with a one-line reason on standard error.
int run(const QStringList& arguments);

}  // namespace timelapsecommand
