#include <QApplication>
#include <QMainWindow>

// The yardstick for start-up: a bare Qt Widgets window of the main window's
// first size, shown until the process is ended. It links Qt Widgets alone, so
// none of Ovisto's own libraries are loaded with it.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Minimal"));
  window.resize(900, 620);
  window.show();
  return QApplication::exec();
}
