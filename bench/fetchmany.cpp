/*
 * Measures fetching with several fetchers in parallel. The main thread sets up a thread for each,
 * queues its first fetch and waits in an event loop; from then on each finished fetch starts the
 * next on its own thread. The last fetcher to run out wakes the main thread, which takes the
 * threads down and only then reads their results, so those need no lock.
 */
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "Bench.h"
#include "net/CamFetch.h"

namespace {

// One CamFetch that fetches the same URL field K times in a row, on a thread
// of its own: the fetchers share nothing, so they run side by side.
struct Fetcher {
  QThread thread;
  CamFetch* fetch = nullptr;  // lives on thread
  CamFetch::Request request;
  QElapsedTimer clock;
  QList<qint64> times;
  int ok = 0;
  int errors = 0;
  int left = 0;
  // Set by the picture signal and read when the fetch finishes, to tell a success from an error.
  bool gotPicture = false;
};

int fetchmany(const QStringList& args) {
  const QString usage = QStringLiteral("usage: fetchmany URLFIELD --fetchers N --count K");
  if (args.isEmpty()) return bench::badArgs(usage);
  int fetchers = -1;
  int count = -1;
  for (int i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return bench::badArgs(QStringLiteral("missing value for ") + args[i]);
    bool ok = false;
    const int value = args[i + 1].toInt(&ok);
    if (!ok || value < 1)
      return bench::badArgs(QStringLiteral("bad ") + args[i] + ": " + args[i + 1]);
    if (args[i] == QLatin1String("--fetchers"))
      fetchers = value;
    else if (args[i] == QLatin1String("--count"))
      count = value;
    else
      return bench::badArgs(QStringLiteral("unknown option: ") + args[i]);
  }
  // Catches an option that was never given: --fetchers 4 alone leaves count at -1.
  if (fetchers < 1 || count < 1) return bench::badArgs(usage);

  QEventLoop loop;
  // The only count that several fetcher threads change, hence atomic.
  std::atomic<int> running = fetchers;
  std::vector<std::unique_ptr<Fetcher>> all;
  for (int i = 0; i < fetchers; ++i) {
    auto f = std::make_unique<Fetcher>();
    Fetcher* self = f.get();
    self->request.urlField = args.first();
    self->request.newOnly = false;
    self->left = count;
    self->fetch = new CamFetch;
    self->fetch->moveToThread(&self->thread);
    // With the fetch as context object, this and the next handler run on its thread, the one that
    // owns the fields they touch.
    QObject::connect(self->fetch, &CamFetch::picture, self->fetch,
                     [self] { self->gotPicture = true; });
    QObject::connect(self->fetch, &CamFetch::finished, self->fetch, [self, &running, &loop] {
      self->times.append(self->clock.nsecsElapsed());
      ++(self->gotPicture ? self->ok : self->errors);
      if (--self->left == 0) {
        // Of three fetchers, only the last to finish brings this to 0. The quit is queued because
        // the loop belongs to the main thread, and it waits there if it comes before exec.
        if (--running == 0)
          QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        return;
      }
      // Cleared before the next start, or an error after a success would count as ok.
      self->gotPicture = false;
      self->clock.start();
      self->fetch->start(self->request);
    });
    self->thread.start();
    all.push_back(std::move(f));
  }

  QElapsedTimer total;
  total.start();
  for (auto& f : all) {
    Fetcher* self = f.get();
    // Queued, so that the clock and the fetch start on the fetcher's own thread.
    QMetaObject::invokeMethod(
        self->fetch,
        [self] {
          self->clock.start();
          self->fetch->start(self->request);
        },
        Qt::QueuedConnection);
  }
  loop.exec();
  const qint64 totalNs = total.nsecsElapsed();
  for (auto& f : all) {
    CamFetch* fetch = f->fetch;
    // A QObject has to be deleted on the thread it lives on while that still runs. Blocking makes
    // sure this is done before quit, and wait must return before the QThread is destroyed.
    QMetaObject::invokeMethod(
        fetch, [fetch] { delete fetch; }, Qt::BlockingQueuedConnection);
    f->thread.quit();
    f->thread.wait();
  }

  for (int i = 0; i < fetchers; ++i) {
    Fetcher& f = *all[i];
    std::sort(f.times.begin(), f.times.end());
    // For an even count this is the upper of the middle two: of 4 times, the third.
    const qint64 median = f.times.isEmpty() ? 0 : f.times.at(f.times.size() / 2);
    bench::out() << "fetcher " << i + 1 << " ok " << f.ok << " error " << f.errors << " median-ms "
                 << bench::ms(median) << Qt::endl;
  }
  bench::out() << "total-ms " << bench::ms(totalNs) << Qt::endl;
  // The number of fetchers cancels out, leaving the total divided by the count: 2000 ms for 4
  // fetchers with 10 fetches each gives 200 ms.
  bench::out() << "per-fetch-ms " << bench::ms(totalNs * fetchers / (qint64(fetchers) * count))
               << Qt::endl;
  bench::out() << "rss " << QString::number(bench::rssMb(), 'f', 1) << Qt::endl;
  return 0;
}

BenchRegistrar reg("fetchmany", fetchmany);

}  // namespace
