#include "RtspBench.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "Bench.h"
#include "common/LagMeter.h"
#include "wall/TileFeed.h"
#include "wall/WallGrid.h"
#include "wall/WallTile.h"
#include "wall/WallWindow.h"

namespace rtspbench {

using bench::cpuNs;
using bench::fixed;

int wall(const QString& url, int tiles, int seconds, const QSize& size) {
  // The wall window as the program shows it: each tile's feed and view, the
  // host's turns, decoding at the tile's size.
  WallWindow window;
  window.setPeriod(30);
  const QSize grid = wallgrid::shape(tiles);
  window.resize(grid.width() * size.width() + (grid.width() - 1) * WallWindow::kGap,
                grid.height() * size.height() + (grid.height() - 1) * WallWindow::kGap);
  window.show();

  const auto playing = [&window] {
    const QList<WallTile*> all = window.tiles();
    return std::all_of(all.cbegin(), all.cend(),
                       [](const WallTile* t) { return t->feed()->refreshes() > 0; });
  };
  const auto waitForPictures = [&playing] {
    QEventLoop ready;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (playing()) ready.quit();
    });
    poll.start(20);
    QTimer::singleShot(20000, &ready, &QEventLoop::quit);
    ready.exec();
  };
  // One tile first: GStreamer's server can fall over when several clients set
  // up its shared stream before it has been made once.
  window.addCam({QStringLiteral("Tile 1"), url});
  waitForPictures();
  for (int i = 1; i < tiles; ++i) window.addCam({QStringLiteral("Tile %1").arg(i + 1), url});
  // The run starts once every tile shows a picture.
  waitForPictures();
  const bool started = playing();

  QList<int> before;
  for (const WallTile* tile : window.tiles()) before.append(tile->feed()->refreshes());
  LagMeter lag;
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  const qint64 cpuBefore = cpuNs();
  lag.start();
  loop.exec();
  const qint64 cpu = cpuNs() - cpuBefore;
  lag.stop();

  int total = 0;
  int fewest = std::numeric_limits<int>::max();
  int most = 0;
  for (qsizetype i = 0; i < window.tiles().size(); ++i) {
    const int frames = window.tiles().at(i)->feed()->refreshes() - before.at(i);
    total += frames;
    fewest = std::min(fewest, frames);
    most = std::max(most, frames);
  }
  const QSize tile = window.tiles().first()->feed()->picture().size();
  const double rss = bench::rssMb();
  window.hide();  // ends the streams
  bench::out() << "fetches " << tiles << Qt::endl;
  bench::out() << "cpu-ms-per-tile-refresh " << fixed(total ? cpu / 1e6 / total : 0) << Qt::endl;
  bench::out() << "min-refreshes-per-tile " << fewest << Qt::endl;
  bench::out() << "max-lag-ms " << bench::ms(lag.maxLagNs()) << Qt::endl;
  bench::out() << "rss " << fixed(rss, 1) << Qt::endl;
  // Beyond the figures above: the slowest tile's rate, and the size decoded to.
  bench::out() << "min-fps-per-tile " << fixed(double(fewest) / seconds) << Qt::endl;
  // Every tile plays the same stream: the fastest tile is what the server sent in the run.
  bench::out() << "max-fps-per-tile " << fixed(double(most) / seconds) << Qt::endl;
  bench::out() << "tile-picture " << tile.width() << "x" << tile.height() << Qt::endl;
  if (!started) bench::out() << "not-every-tile-played" << Qt::endl;
  return started ? 0 : 1;
}

}  // namespace rtspbench
