#include "RtspBench.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "Bench.h"
#include "common/LagMeter.h"
#include "display/ImageView.h"
#include "rtsp/RtspStream.h"

namespace rtspbench {

using bench::cpuNs;
using bench::fixed;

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
