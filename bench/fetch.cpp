/*
 * Runs a number of fetches one after another in a real viewer and prints its events and a timed
 * line for each. An event loop bridges the gap between starting a fetch and the signal that ends
 * it. A failed fetch is reported in its line and does not stop the run or change the exit code.
 */
#include <QElapsedTimer>
#include <QEventLoop>

#include "Bench.h"
#include "BenchDialogs.h"
#include "CamEvents.h"
#include "viewer/WebCam.h"

namespace {

int fetch(const QStringList& args) {
  if (args.isEmpty()) {
    return bench::badArgs(
        QStringLiteral("usage: fetch URLFIELD [--count N] [--new-only on|off] [--extra TEXT]"));
  }
  QString field = args.first();
  int count = 1;
  bool newOnly = true;
  for (int i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return bench::badArgs(QStringLiteral("missing value for ") + args[i]);
    const QString& value = args[i + 1];
    if (args[i] == QLatin1String("--count")) {
      bool ok = false;
      count = value.toInt(&ok);
      if (!ok || count < 1) return bench::badArgs(QStringLiteral("bad --count: ") + value);
    } else if (args[i] == QLatin1String("--new-only")) {
      if (value != QLatin1String("on") && value != QLatin1String("off"))
        return bench::badArgs(QStringLiteral("bad --new-only: ") + value);
      newOnly = value == QLatin1String("on");
    } else if (args[i] == QLatin1String("--extra")) {
      QString extra = value;
      // On the command line, line breaks are typed as a backslash and a letter: A: 1\r\nB: 2
      // becomes two lines.
      extra.replace(QLatin1String("\\r"), QLatin1String("\r"));
      extra.replace(QLatin1String("\\n"), QLatin1String("\n"));
      // Character 1 separates the extra text from the address, and a repeated --extra appends
      // another such part.
      field += QChar(1) + extra;
    } else {
      return bench::badArgs(QStringLiteral("unknown option: ") + args[i]);
    }
  }

  // A login prompt is answered with Cancel: a run never waits for a person.
  BenchDialogs dialogs;
  // Declared after the dialogs, so it is destroyed first and never outlives them.
  WebCam cam;
  cam.setNewOnly(newOnly);
  cam.setUrl(field);
  QEventLoop loop;
  bool ended = false;
  bool failed = false;
  bench::printCamEvents(cam);
  QObject::connect(&cam, &WebCam::Error, [&] {
    ended = failed = true;
    loop.quit();
  });
  QObject::connect(&cam, &WebCam::Done, [&] {
    ended = true;
    loop.quit();
  });

  for (int i = 1; i <= count; ++i) {
    ended = failed = false;
    QElapsedTimer clock;
    clock.start();
    cam.Refresh();
    // A fetch that cannot start ends at once, without an event.
    if (!cam.fetching() && !ended) ended = failed = true;
    // The closing signal may already have come during Refresh, when quit had no running loop to
    // end; entering the loop then would wait for a signal that has passed.
    if (!ended) loop.exec();
    bench::printFetchLine(i, failed, clock.nsecsElapsed(), cam);
  }
  bench::out() << "rss " << QString::number(bench::rssMb(), 'f', 1) << Qt::endl;
  return 0;
}

BenchRegistrar reg("fetch", fetch);

}  // namespace
