#include <time.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "Bench.h"
#include "net/CamFetch.h"
#include "record/CamKey.h"
#include "record/RecordBudget.h"
#include "record/Recorder.h"

namespace {

qint64 threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Fetches the cam twice every P seconds with CamFetch and hands each outcome
// to the real recorder (with its budget), timing the recorder alone. Fetching
// at the period itself would be in step with a cam that changes every period:
// a fetch landing just before a change gets the old picture again, and the
// new one is replaced before the next fetch.
int record(const QStringList& args) {
  const QString usage = QStringLiteral("usage: record URLFIELD --period P --seconds S --dir DIR");
  if (args.isEmpty()) return bench::badArgs(usage);
  double period = -1, seconds = -1;
  QString dir;
  for (int i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return bench::badArgs(QStringLiteral("missing value for ") + args[i]);
    bool ok = true;
    if (args[i] == QLatin1String("--period"))
      period = args[i + 1].toDouble(&ok);
    else if (args[i] == QLatin1String("--seconds"))
      seconds = args[i + 1].toDouble(&ok);
    else if (args[i] == QLatin1String("--dir"))
      dir = args[i + 1];
    else
      return bench::badArgs(QStringLiteral("unknown option: ") + args[i]);
    if (!ok) return bench::badArgs(QStringLiteral("bad ") + args[i] + ": " + args[i + 1]);
  }
  if (period <= 0 || seconds <= 0 || dir.isEmpty()) return bench::badArgs(usage);

  const QString& field = args.first();
  RecordBudget budget(dir);
  budget.scan();
  Recorder recorder(dir + u'/' + camkey::make(QStringLiteral("bench"), field), &budget);
  recorder.setPeriod(std::chrono::milliseconds(qint64(period * 1000)));
  // As the program records: the write and its sync on the recorder's worker.
  recorder.setBackground(true);
  CamFetch fetch;
  QString lastModified;
  QByteArray lastPicture;
  qint64 fetchNs = 0, fetchStart = 0;
  int fetches = 0;
  QObject::connect(
      &fetch, &CamFetch::picture,
      [&](const QByteArray& bytes, const QString&, const QString&, const QString& modified) {
        fetchNs += threadCpuNs() - fetchStart;
        lastPicture = bytes;
        // As the program does: a picture held back for its period is asked for again.
        if (recorder.picture(bytes, QDateTime::currentDateTime())) lastModified = modified;
        fetchStart = threadCpuNs();
      });
  QObject::connect(&fetch, &CamFetch::notModified, [&] {
    fetchNs += threadCpuNs() - fetchStart;
    recorder.notNew();
    fetchStart = threadCpuNs();
  });
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(std::max(1, int(period * 500)));
  const auto start = [&] {
    if (fetch.isRunning()) return;
    CamFetch::Request request;
    request.urlField = field;
    request.lastModified = lastModified;
    ++fetches;
    fetchStart = threadCpuNs();
    fetch.start(request);
  };
  QObject::connect(&tick, &QTimer::timeout, start);
  QObject::connect(&fetch, &CamFetch::finished, [&] {
    fetchNs += threadCpuNs() - fetchStart;
    fetchStart = threadCpuNs();
  });
  QEventLoop loop;
  QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
  start();
  tick.start();
  loop.exec();
  fetch.abort();
  recorder.waitForWrites();

  const int kept = recorder.kept();
  bench::out() << "kept " << kept << Qt::endl;
  bench::out() << "skipped " << recorder.skipped() << Qt::endl;
  bench::out() << "fetches " << fetches << Qt::endl;
  // Per picture kept: every thread's share (the calls, the writer's write and
  // sync, taking in its outcome), then the user-interface thread's alone.
  const Recorder::CpuTime cpu = recorder.cpuTime();
  const auto perPicture = [kept](std::chrono::nanoseconds ns) {
    return kept ? bench::ms(ns.count() / kept) : QStringLiteral("0");
  };
  bench::out() << "cpu-ms-per-picture " << perPicture(cpu.caller + cpu.writer) << Qt::endl;
  bench::out() << "cpu-ms-per-picture-ui " << perPicture(cpu.caller) << Qt::endl;
  bench::out() << "rss " << QString::number(bench::rssMb(), 'f', 1) << Qt::endl;
  // For the ratio to a fetch: the fetch's own CPU time on this thread.
  bench::out() << "cpu-ms-per-fetch "
               << (fetches ? bench::ms(fetchNs / fetches) : QStringLiteral("0")) << Qt::endl;
  // What the viewer spends on each picture besides: decoding it for display.
  qint64 decodeNs = 0;
  constexpr int kDecodes = 5;
  for (int i = 0; i < kDecodes && !lastPicture.isEmpty(); ++i) {
    const qint64 t0 = threadCpuNs();
    QImage image;
    image.loadFromData(lastPicture);
    decodeNs += threadCpuNs() - t0;
  }
  bench::out() << "cpu-ms-per-decode " << bench::ms(decodeNs / kDecodes) << Qt::endl;
  if (recorder.state() != Recorder::State::Recording)
    bench::out() << "state \"" << Recorder::stateText(recorder.state(), recorder.camFolder())
                 << "\"" << Qt::endl;
  return 0;
}

BenchRegistrar reg("record", record);

}  // namespace
