#pragma once

#include <QStringList>

// The ovisto-directory command line: serve, the operator commands and bench.
// Returns the exit code: 0 done, 1 failed (with a message), 2 bad arguments.
int runCommand(const QStringList& arguments);
