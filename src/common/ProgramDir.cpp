/*
 * Picks the program directory from the environment or the user's data folder, creates it on each
 * request, and names files inside it; a separate check accepts only readable files, not folders.
 */
#include "common/ProgramDir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace programdir {

QString path() {
  QString dir = qEnvironmentVariable("OVISTO_HOME");
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
          QStringLiteral("/ovisto");
  dir = QDir::cleanPath(QDir(dir).absolutePath());
  QDir().mkpath(dir);
  return dir;
}

QString file(const QString& name) {
  const QString dir = path();
  // The root directory "/" already ends in its separator.
  return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

}  // namespace programdir

bool FileExists(const QString& path) {
  const QFileInfo info(path);
  return info.exists() && info.isFile() && info.isReadable();
}
