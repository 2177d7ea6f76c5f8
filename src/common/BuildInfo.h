#pragma once

#include <QString>

// Settings fixed when the program is built (see README).
namespace buildinfo {

inline QString website() { return QStringLiteral(OVISTO_WEBSITE); }
inline QString version() { return QStringLiteral(OVISTO_VERSION); }

// Host of the cam directory, optionally "host:port"; $OVISTO_DIRECTORY wins.
inline QString directoryHost() {
  const QString env = qEnvironmentVariable("OVISTO_DIRECTORY");
  return env.isEmpty() ? QStringLiteral(OVISTO_DIRECTORY_HOST) : env;
}

}  // namespace buildinfo
