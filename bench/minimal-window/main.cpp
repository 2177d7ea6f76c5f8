#include <QApplication>
#include <QMainWindow>

#include "Bench.h"

// `ovisto-bench minimal-window`: the yardstick for start-up, a bare Qt Widgets
// window of the main window's first size, shown until the process is ended.
static const BenchRegistrar registrar("minimal-window", [](const QStringList&) {
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Minimal"));
  window.resize(900, 620);
  window.show();
  return QApplication::exec();
});
