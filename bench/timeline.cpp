/*
 * Measures how long RecordingsWindow takes to open one day: the time to the first picture shown,
 * the time to the first ticks on the day strip, and the growth in resident memory. The window is
 * first shown empty as the memory baseline. Then openDay() is called, and an event loop runs until
 * both times are in or a minute has passed. A time that never came is printed as none.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "Bench.h"
#include "record/RecordStore.h"
#include "record/RecordingsWindow.h"
#include "record/TimelineStrip.h"

namespace {

// Opens the Recordings window on the day folder FOLDER (<cam>/<yyyy-mm-dd>).
int timeline(const QStringList& args) {
  if (args.size() != 1) return bench::badArgs(QStringLiteral("usage: timeline FOLDER"));
  const QFileInfo dayFolder(args.first());
  const QDate day = recordstore::parseDayName(dayFolder.fileName());
  if (!dayFolder.isDir() || !day.isValid())
    return bench::badArgs(QStringLiteral("FOLDER must be a day folder such as cam/2026-12-19"));

  // The baseline: the window shown empty.
  QTemporaryDir empty;
  RecordingsWindow window(empty.path());
  window.show();
  QCoreApplication::processEvents();
  const double rssBefore = bench::rssMb();

  auto* strip = window.findChild<TimelineStrip*>(QStringLiteral("tlDay"));
  QEventLoop loop;
  QElapsedTimer clock;
  // Both stay at -1 until their event comes, and later events leave the first time in place.
  qint64 firstPicture = -1, stripPlaced = -1;
  const auto maybeQuit = [&] {
    if (firstPicture >= 0 && stripPlaced >= 0) loop.quit();
  };
  QObject::connect(&window, &RecordingsWindow::pictureShown, [&] {
    if (firstPicture < 0) firstPicture = clock.nsecsElapsed();
    maybeQuit();
  });
  QObject::connect(strip, &TimelineStrip::ticksPlaced, [&](int pictures) {
    // Ticks placed for no pictures are passed over, so an empty strip does not count as done.
    if (pictures > 0 && stripPlaced < 0) stripPlaced = clock.nsecsElapsed();
    maybeQuit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  // Started before openDay(), since either signal may arrive during that call and reads this
  // clock.
  clock.start();
  window.openDay(dayFolder.absolutePath(), day);
  // When both signals came inside openDay(), quit() was called before the loop ran and had no
  // effect, so exec() would wait for the 60 s timer.
  if (firstPicture < 0 || stripPlaced < 0) loop.exec();

  bench::out() << "pictures " << window.pictureCount() << Qt::endl;
  bench::out() << "first-picture-ms "
               << (firstPicture < 0 ? QStringLiteral("none") : bench::ms(firstPicture)) << Qt::endl;
  bench::out() << "strip-ms " << (stripPlaced < 0 ? QStringLiteral("none") : bench::ms(stripPlaced))
               << Qt::endl;
  bench::out() << "rss-growth " << QString::number(bench::rssMb() - rssBefore, 'f', 1) << Qt::endl;
  return 0;
}

BenchRegistrar reg("timeline", timeline);

}  // namespace
