/*
 * Times opening one picture and saving it through the viewer's own toolbar commands; both dialogs
 * draw on one queue, so IN must be queued before OUT.
 */
#include <QElapsedTimer>

#include "Bench.h"
#include "BenchDialogs.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

namespace {

int convert(const QStringList& args) {
  if (args.size() != 2) return bench::badArgs(QStringLiteral("usage: convert IN OUT"));
  BenchDialogs dialogs;
  WebCam cam;
  dialogs.files << args[0] << args[1];
  QElapsedTimer clock;
  clock.start();
  cam.runToolBarCommand(ViewerToolBar::Open);
  cam.runToolBarCommand(ViewerToolBar::Save);
  bench::out() << "ms " << bench::ms(clock.nsecsElapsed()) << Qt::endl;
  return 0;
}

BenchRegistrar reg("convert", convert);

}  // namespace
