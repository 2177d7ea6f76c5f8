/*
 * Times the saving of a folder of pictures as a movie, or the loading of a movie, through the
 * viewer's WebCam class. Both start a clock, start the operation and then wait in an event loop
 * for MovieFinished. They print the frame count and the milliseconds taken.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

#include "Bench.h"
#include "BenchDialogs.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

namespace {

// Runs the event loop until the viewer reports the end of a movie save or load.
void waitForMovie(WebCam& cam) {
  // The wait begins after the operation has been started, so MovieFinished has to come from the
  // event loop and not from inside the starting call.
  QEventLoop loop;
  QObject::connect(&cam, &WebCam::MovieFinished, &loop, &QEventLoop::quit);
  loop.exec();
}

int save(const QString& dir, const QString& out) {
  if (!QFileInfo(dir).isDir()) return bench::badArgs(QStringLiteral("no such folder: ") + dir);
  BenchDialogs dialogs;
  WebCam cam;
  const QDir folder(dir);
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
    // One name is queued ahead of each Open and the output path ahead of Save, in the order the
    // commands run.
    dialogs.files.enqueue(folder.filePath(name));
    cam.runToolBarCommand(ViewerToolBar::Open, 1);
  }
  dialogs.files.enqueue(out);
  // Started once the pictures are open, so that only the save is timed.
  QElapsedTimer clock;
  clock.start();
  cam.runToolBarCommand(ViewerToolBar::Save, 2);
  waitForMovie(cam);
  const qint64 ns = clock.nsecsElapsed();
  bench::out() << "frames " << cam.history().count() << Qt::endl
               << "save " << bench::ms(ns) << Qt::endl
               << "bytes " << QFileInfo(out).size() << Qt::endl;
  return 0;
}

int load(const QString& file) {
  WebCam cam;
  QElapsedTimer clock;
  clock.start();
  cam.LoadMovie(file);
  waitForMovie(cam);
  const qint64 ns = clock.nsecsElapsed();
  bench::out() << "frames " << cam.history().count() << Qt::endl
               << "load " << bench::ms(ns) << Qt::endl;
  return 0;
}

int movie(const QStringList& args) {
  if (args.size() == 3 && args[0] == QLatin1String("save")) return save(args[1], args[2]);
  if (args.size() == 2 && args[0] == QLatin1String("load")) return load(args[1]);
  return bench::badArgs(QStringLiteral("usage: movie save DIR OUT | movie load FILE"));
}

BenchRegistrar reg("movie", movie);

}  // namespace
