#include "RtspBench.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "Bench.h"
#include "LagMeter.h"
#include "display/ImageView.h"
#include "rtsp/RtspStream.h"

namespace rtspbench {

using bench::cpuNs;
using bench::fixed;
using bench::percentile;

int live(const QString& url, int seconds) {
  ImageView view;
  view.resize(800, 600);
  view.setOriginalSize(true);  // frames at their own size, as the MJPEG figure takes them
  view.show();
  rtsp::Stream stream;
  rtsp::Source source;
  source.url = url;

  QList<double> latencies;
  double rssPeak = bench::rssMb();
  const double rssStart = rssPeak;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] { rssPeak = qMax(rssPeak, bench::rssMb()); });
  sampler.start(100);

  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  qint64 firstNs = -1;
  qint64 lastNs = -1;
  qint64 inRun = 0;
  bool running = true;
  QObject::connect(&stream, &rtsp::Stream::frame, &loop, [&](const QImage& image) {
    if (!running) return;
    view.setFrame(image);
    latencies.append(stream.lastLatencyMs());
    lastNs = clock.nsecsElapsed();
    ++inRun;
    if (firstNs >= 0) return;
    firstNs = lastNs;
    QTimer::singleShot(seconds * 1000, &loop, [&] {
      running = false;
      loop.quit();
    });
  });
  QObject::connect(&stream, &rtsp::Stream::ended, &loop, [&](const rtsp::Ending& ending) {
    bench::out() << "status \"" << rtsp::statusText(ending.failure) << "\"" << Qt::endl;
    loop.quit();
  });
  QTimer::singleShot((seconds + 15) * 1000, &loop, &QEventLoop::quit);
  // The CPU time includes the set-up, as for MJPEG and as ffmpeg's own figure does.
  const qint64 cpuStart = cpuNs();
  stream.open(source);
  loop.exec();
  const double cpuMs = double(cpuNs() - cpuStart) / 1e6;
  const double span = double(lastNs - firstNs) / 1e9;
  bench::out() << "frames-received " << stream.framesDecoded() << Qt::endl;
  bench::out() << "frames-shown " << inRun << Qt::endl;
  bench::out() << "fps " << fixed(inRun > 1 && span > 0 ? double(inRun - 1) / span : 0) << Qt::endl;
  bench::out() << "cpu-ms-per-frame " << fixed(inRun ? cpuMs / double(inRun) : 0) << Qt::endl;
  bench::out() << "latency-ms-median " << fixed(percentile(latencies, 0.5)) << Qt::endl;
  bench::out() << "latency-ms-p95 " << fixed(percentile(latencies, 0.95)) << Qt::endl;
  bench::out() << "rss-peak " << fixed(rssPeak, 1) << Qt::endl;
  bench::out() << "rss-start " << fixed(rssStart, 1) << Qt::endl;
  return 0;
}

int wall(const QString& url, int tiles, int seconds, const QSize& size) {
  struct Tile {
    ImageView view;
    rtsp::Stream stream;
    int frames = 0;
  };
  std::vector<std::unique_ptr<Tile>> wall;
  for (int i = 0; i < tiles; ++i) {
    auto tile = std::make_unique<Tile>();
    tile->view.resize(size);
    tile->view.show();
    Tile* t = tile.get();
    QObject::connect(&t->stream, &rtsp::Stream::frame, &t->view, [t](const QImage& image) {
      t->view.setFrame(image);
      ++t->frames;
    });
    wall.push_back(std::move(tile));
  }

  LagMeter lag;

  rtsp::Source source;
  source.url = url;
  source.fit = size;  // decoded straight to the tile's size
  for (auto& tile : wall) tile->stream.open(source);
  // The run starts once every tile shows a picture.
  QEventLoop ready;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (std::all_of(wall.begin(), wall.end(), [](const auto& t) { return t->frames > 0; }))
      ready.quit();
  });
  poll.start(20);
  QTimer::singleShot(20000, &ready, &QEventLoop::quit);
  ready.exec();
  poll.stop();

  for (auto& tile : wall) tile->frames = 0;
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  const qint64 cpuBefore = cpuNs();
  lag.start();
  loop.exec();
  const qint64 cpu = cpuNs() - cpuBefore;
  lag.stop();

  int total = 0;
  int fewest = std::numeric_limits<int>::max();
  for (const auto& tile : wall) {
    total += tile->frames;
    fewest = std::min(fewest, tile->frames);
  }
  bench::out() << "fetches " << tiles << Qt::endl;
  bench::out() << "cpu-ms-per-tile-refresh " << fixed(total ? cpu / 1e6 / total : 0) << Qt::endl;
  bench::out() << "min-refreshes-per-tile " << fewest << Qt::endl;
  bench::out() << "max-lag-ms " << bench::ms(lag.maxLagNs()) << Qt::endl;
  bench::out() << "rss " << fixed(bench::rssMb(), 1) << Qt::endl;
  bench::out() << "min-fps-per-tile " << fixed(double(fewest) / seconds) << Qt::endl;
  return 0;
}

}  // namespace rtspbench
