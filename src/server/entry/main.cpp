/*
 * Creates the Qt application and returns what runCommand() makes of the arguments.
 */
#include <QCoreApplication>

#include "server/Commands.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("ovisto-directory"));
  return runCommand(QCoreApplication::arguments().mid(1));
}
