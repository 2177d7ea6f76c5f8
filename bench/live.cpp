#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "Bench.h"
#include "BenchDialogs.h"
#include "feed/LiveFeed.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

namespace {

qint64 cpuNs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1'000'000 + u.ru_utime.tv_usec +
          u.ru_stime.tv_usec) *
         1000;
}

double percentile(QList<double> values, double p) {
  if (values.isEmpty()) return 0;
  std::sort(values.begin(), values.end());
  return values.at(qMin(values.size() - 1, qsizetype(p * double(values.size()))));
}

QString fixed(double value, int decimals = 3) { return QString::number(value, 'f', decimals); }

int live(const QStringList& args) {
  const QString usage = QStringLiteral("usage: live URLFIELD --seconds S");
  if (args.size() != 3 || args[1] != QLatin1String("--seconds")) return bench::badArgs(usage);
  bool ok = false;
  const int seconds = args[2].toInt(&ok);
  if (!ok || seconds <= 0) return bench::badArgs(QStringLiteral("bad --seconds: ") + args[2]);

  BenchDialogs dialogs;
  WebCam cam;
  cam.resize(800, 600);
  // Frames at their own size: the figure is the stream's cost, not the view's scaling.
  cam.setOriginalSize(true);
  cam.show();
  cam.setUrl(args.first());

  QList<double> latencies;
  double rssPeak = bench::rssMb();
  const double rssStart = rssPeak;
  QObject::connect(&cam, &WebCam::LiveFrame, [&](double ms) { latencies.append(ms); });
  // Ten looks a second: reading /proc for every frame would be the bench's own cost.
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] { rssPeak = qMax(rssPeak, bench::rssMb()); });
  sampler.start(100);

  // The S seconds run from the first frame shown, and the frame rate is taken
  // from the first frame shown to the last: the stream's own rate, without the
  // connection's set-up or where the window happens to cut the frames.
  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  qint64 firstNs = -1;
  qint64 lastNs = -1;
  qint64 inRun = 0;
  bool running = true;
  QObject::connect(&cam, &WebCam::LiveFrame, &loop, [&] {
    if (!running) return;
    lastNs = clock.nsecsElapsed();
    ++inRun;
    if (firstNs >= 0) return;
    firstNs = lastNs;
    QTimer::singleShot(seconds * 1000, &loop, [&] {
      running = false;
      loop.quit();
    });
  });
  QTimer::singleShot((seconds + 10) * 1000, &loop, &QEventLoop::quit);
  const qint64 cpuStart = cpuNs();
  cam.tbMain->setTimerPressed(true);
  cam.tbMain_ButtonClick(ViewerToolBar::Timer);
  cam.Refresh();
  loop.exec();
  const double cpuMs = double(cpuNs() - cpuStart) / 1e6;

  const qint64 shown = cam.liveFeed().framesShown();
  const double span = double(lastNs - firstNs) / 1e9;
  const double fps = inRun > 1 && span > 0 ? double(inRun - 1) / span : 0;
  bench::out() << "frames-received " << cam.liveFeed().framesReceived() << Qt::endl;
  bench::out() << "frames-shown " << shown << Qt::endl;
  bench::out() << "fps " << fixed(fps) << Qt::endl;
  bench::out() << "cpu-ms-per-frame " << fixed(shown ? cpuMs / double(shown) : 0) << Qt::endl;
  bench::out() << "latency-ms-median " << fixed(percentile(latencies, 0.5)) << Qt::endl;
  bench::out() << "latency-ms-p95 " << fixed(percentile(latencies, 0.95)) << Qt::endl;
  bench::out() << "rss-peak " << fixed(rssPeak, 1) << Qt::endl;
  bench::out() << "rss-start " << fixed(rssStart, 1) << Qt::endl;
  cam.tbMain->setTimerPressed(false);
  cam.tbMain_ButtonClick(ViewerToolBar::Timer);
  return 0;
}

BenchRegistrar reg("live", live);

}  // namespace
