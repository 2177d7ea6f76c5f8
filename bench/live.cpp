#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "Bench.h"
#include "BenchDialogs.h"
#include "feed/LiveFeed.h"
#include "rtsp/RtspSource.h"
#include "support/ViewerParts.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

namespace {

using bench::cpuNs;
using bench::fixed;
using bench::percentile;

int live(const QStringList& args) {
  const QString usage = QStringLiteral("usage: live URLFIELD --seconds S");
  if (args.size() != 3 || args[1] != QLatin1String("--seconds")) return bench::badArgs(usage);
  bool ok = false;
  const int seconds = args[2].toInt(&ok);
  if (!ok || seconds <= 0) return bench::badArgs(QStringLiteral("bad --seconds: ") + args[2]);
  // RTSP frames do not pass the multipart decoder: they are counted as shown.
  const bool rtspField = rtsp::isRtspUrl(args.first());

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
  viewerparts::setWatching(cam, true);
  cam.Refresh();
  loop.exec();
  const double cpuMs = double(cpuNs() - cpuStart) / 1e6;

  const qint64 shown = rtspField ? inRun : cam.liveFeed().framesShown();
  const double span = double(lastNs - firstNs) / 1e9;
  const double fps = inRun > 1 && span > 0 ? double(inRun - 1) / span : 0;
  bench::out() << "frames-received " << (rtspField ? inRun : cam.liveFeed().framesReceived())
               << Qt::endl;
  bench::out() << "frames-shown " << shown << Qt::endl;
  bench::out() << "fps " << fixed(fps) << Qt::endl;
  bench::out() << "cpu-ms-per-frame " << fixed(shown ? cpuMs / double(shown) : 0) << Qt::endl;
  bench::out() << "latency-ms-median " << fixed(percentile(latencies, 0.5)) << Qt::endl;
  bench::out() << "latency-ms-p95 " << fixed(percentile(latencies, 0.95)) << Qt::endl;
  bench::out() << "rss-peak " << fixed(rssPeak, 1) << Qt::endl;
  bench::out() << "rss-start " << fixed(rssStart, 1) << Qt::endl;
  viewerparts::setWatching(cam, false);
  return 0;
}

BenchRegistrar reg("live", live);

}  // namespace
