/*
 * Lets the viewer watch one cam for a set number of seconds, printing a line for each fetch and
 * each change of the timer's tooltip, then the fetch count and the largest lag. watchOptions()
 * reads the command line. watch() prepares the cam and connects its signals, and only then turns
 * watching on, so the first fetch is counted too. The running flag pairs each start with one end:
 * connecting text raises it, and Done or Error lowers it.
 */
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "Bench.h"
#include "BenchDialogs.h"
#include "CamEvents.h"
#include "common/LagMeter.h"
#include "support/ViewerParts.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

namespace {

// Reads the options after the URL field: 0, or the exit code of bad ones.
int watchOptions(const QStringList& args, QString& period, int& seconds, bool& newOnly) {
  for (int i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return bench::badArgs(QStringLiteral("missing value for ") + args[i]);
    const QString& value = args[i + 1];
    bool ok = false;
    if (args[i] == QLatin1String("--period")) {
      // The conversion only checks that the text is a whole number. The text itself is kept,
      // because it is queued as a dialog's input in watch().
      value.toInt(&ok);
      if (!ok) return bench::badArgs(QStringLiteral("bad --period: ") + value);
      period = value;
    } else if (args[i] == QLatin1String("--new-only")) {
      if (value != QLatin1String("on") && value != QLatin1String("off"))
        return bench::badArgs(QStringLiteral("bad --new-only: ") + value);
      newOnly = value == QLatin1String("on");
    } else if (args[i] == QLatin1String("--seconds")) {
      seconds = value.toInt(&ok);
      if (!ok || seconds < 0) return bench::badArgs(QStringLiteral("bad --seconds: ") + value);
    } else {
      return bench::badArgs(QStringLiteral("unknown option: ") + args[i]);
    }
  }
  return 0;
}

int watch(const QStringList& args) {
  const QString usage =
      QStringLiteral("usage: watch URLFIELD --period P --seconds S [--new-only on|off]");
  if (args.isEmpty()) return bench::badArgs(usage);
  QString period;
  // -1 marks an option that was not given, so 0 seconds is still accepted.
  int seconds = -1;
  bool newOnly = true;
  if (const int bad = watchOptions(args, period, seconds, newOnly)) return bad;
  if (period.isEmpty() || seconds < 0) return bench::badArgs(usage);

  BenchDialogs dialogs;
  WebCam cam;
  cam.setUrl(args.first());
  cam.setNewOnly(newOnly);
  // Has to be in the queue before chooseRefresh() runs, which leads to the question it answers.
  dialogs.inputs.enqueue(period);
  viewerparts::chooseRefresh(cam, 99);  // the custom period, as the menu asks for it

  bench::printCamEvents(cam);
  int fetches = 0;
  bool running = false;
  QElapsedTimer clock;
  QString tooltip;
  // Called at each timer timeout and each fetch end, but prints only when the text differs from
  // the last one printed.
  const auto showTooltip = [&] {
    if (viewerparts::tbMain(cam)->timerToolTip() == tooltip) return;
    tooltip = viewerparts::tbMain(cam)->timerToolTip();
    bench::out() << "tooltip " << bench::quoted(tooltip) << Qt::endl;
  };
  // An end with no start before it is dropped, so a fetch gives one line even if both Error and
  // Done arrive for it.
  const auto ended = [&](bool failed) {
    if (!running) return;
    running = false;
    bench::printFetchLine(fetches, failed, clock.nsecsElapsed(), cam);
    showTooltip();
  };
  // A fetch begins with its connecting text; a redirect's next one does not count.
  QObject::connect(viewerparts::lbl(cam), &TextStrip::Printed, [&](const QString& text) {
    // While a fetch is running, another connecting text leaves the count and the clock alone, so
    // the printed time covers the redirects as well.
    if (running || !text.startsWith(QLatin1String("  Connecting to "))) return;
    running = true;
    ++fetches;
    clock.start();
  });
  QObject::connect(&cam, &WebCam::Error, [&] { ended(true); });
  QObject::connect(&cam, &WebCam::Done, [&] { ended(false); });
  QObject::connect(viewerparts::tmrRe(cam), &QTimer::timeout, showTooltip);

  viewerparts::setWatching(cam, true);
  showTooltip();
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  LagMeter lag;
  // Started just before the loop, which keeps the set-up work above out of the lag figure.
  lag.start();
  loop.exec();
  lag.stop();
  bench::out() << "fetches " << fetches << Qt::endl;
  bench::out() << "max-lag-ms " << bench::ms(lag.maxLagNs()) << Qt::endl;
  return 0;
}

BenchRegistrar reg("watch", watch);

}  // namespace
