#include "app/AppMain.h"

#include <QApplication>
#include <QMainWindow>

int runOvisto(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ovisto"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Ovisto"));
  window.show();
  return app.exec();
}
