/*
 * Times one timelapse export of a picture folder and prints its frames, wall time, CPU time and
 * output size. Options follow the folder as pairs of name and value. A failed export adds an error
 * line, but the figures are still printed and the exit code is 0; bad arguments give badArgs' code
 * instead.
 */
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include "Bench.h"
#include "record/Exporter.h"

namespace {

// User plus system time of the whole process, so work on other threads counts and the CPU time can
// exceed the wall time. As an example, 1 s and 250000 us in total give 1250000000 ns.
qint64 processCpuNs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1'000'000'000 +
         (qint64(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
}

// The same export as `ovisto --timelapse FOLDER --out FILE --fps N`.
int timelapseBench(const QStringList& args) {
  const QString usage = QStringLiteral("usage: timelapse FOLDER --out FILE [--fps N]");
  if (args.isEmpty()) return bench::badArgs(usage);
  QString out;
  timelapse::Options options;
  // The folder is args[0], so the pairs start at 1. A last name without a value is refused before
  // args[i + 1] is read.
  for (int i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return bench::badArgs(QStringLiteral("missing value for ") + args[i]);
    if (args[i] == QLatin1String("--out")) {
      out = args[i + 1];
    } else if (args[i] == QLatin1String("--fps")) {
      bool ok = false;
      options.fps = args[i + 1].toInt(&ok);
      if (!ok || options.fps < 1)
        return bench::badArgs(QStringLiteral("bad --fps: ") + args[i + 1]);
    } else {
      return bench::badArgs(QStringLiteral("unknown option: ") + args[i]);
    }
  }
  if (out.isEmpty()) return bench::badArgs(usage);
  QElapsedTimer clock;
  clock.start();
  const qint64 cpu0 = processCpuNs();
  const timelapse::Result result = timelapse::exportFolder(args.first(), out, options);
  const qint64 cpu = processCpuNs() - cpu0;
  const qint64 wall = clock.nsecsElapsed();
  if (!result.ok())
    bench::out() << "error \"" << timelapse::errorText(result, args.first(), out) << "\""
                 << Qt::endl;
  bench::out() << "frames " << result.frames << Qt::endl;
  bench::out() << "ms " << bench::ms(wall) << Qt::endl;
  bench::out() << "cpu-ms " << bench::ms(cpu) << Qt::endl;
  bench::out() << "bytes " << QFileInfo(out).size() << Qt::endl;
  return 0;
}

BenchRegistrar reg("timelapse", timelapseBench);

}  // namespace
