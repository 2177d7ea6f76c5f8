#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "Bench.h"
#include "RtspBench.h"
#include "common/LagMeter.h"
#include "rtsp/RtspSource.h"
#include "viewer/WebCam.h"
#include "wall/TileFeed.h"
#include "wall/WallGrid.h"
#include "wall/WallTile.h"
#include "wall/WallWindow.h"

namespace {

using bench::cpuNs;
using bench::fixed;

// The CPU one refresh of the single viewer costs, fetched and shown the same way
// (New Images Only off, so every refresh is decoded), as a yardstick.
double viewerCpuMsPerRefresh(const QString& field, int count) {
  WebCam cam;
  cam.resize(960, 540);
  cam.setNewOnly(false);
  cam.setUrl(field);
  QEventLoop loop;
  QObject::connect(&cam, &WebCam::Done, &loop, &QEventLoop::quit);
  QObject::connect(&cam, &WebCam::Error, &loop, &QEventLoop::quit);
  cam.Refresh();  // warms up the connection path and the image plugins
  loop.exec();
  const qint64 before = cpuNs();
  for (int i = 0; i < count; ++i) {
    cam.Refresh();
    if (cam.fetching()) loop.exec();
  }
  return (cpuNs() - before) / 1e6 / count;
}

// WxH, each at least 16; empty when it is not.
QSize sizeOf(const QString& value) {
  const QStringList wh = value.split(QLatin1Char('x'));
  const int w = wh.size() == 2 ? wh[0].toInt() : 0;
  const int h = wh.size() == 2 ? wh[1].toInt() : 0;
  if (w < 16 || h < 16) return {};
  return {w, h};
}

// Reads the options after the URL field: 0, or the exit code of bad ones.
int wallOptions(const QStringList& args, int& tiles, int& seconds, QSize& size) {
  for (int i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return bench::badArgs(QStringLiteral("missing value for ") + args[i]);
    const QString& value = args[i + 1];
    bool ok = false;
    if (args[i] == QLatin1String("--tiles")) {
      tiles = value.toInt(&ok);
      if (!ok || tiles < 1 || tiles > WallWindow::kMaxTiles)
        return bench::badArgs(QStringLiteral("bad --tiles (1 to 64): ") + value);
    } else if (args[i] == QLatin1String("--seconds")) {
      seconds = value.toInt(&ok);
      if (!ok || seconds < 1) return bench::badArgs(QStringLiteral("bad --seconds: ") + value);
    } else if (args[i] == QLatin1String("--size")) {
      size = sizeOf(value);
      if (size.isEmpty()) return bench::badArgs(QStringLiteral("bad --size: ") + value);
    } else {
      return bench::badArgs(QStringLiteral("unknown option: ") + args[i]);
    }
  }
  return 0;
}

int wall(const QStringList& args) {
  if (args.isEmpty())
    return bench::badArgs(
        QStringLiteral("usage: wall URLFIELD --tiles N --seconds S [--size WxH]"));
  const QString& field = args.first();
  int tiles = 0;
  int seconds = 0;
  QSize size(480, 270);
  if (const int bad = wallOptions(args, tiles, seconds, size)) return bad;
  if (tiles == 0 || seconds == 0)
    return bench::badArgs(QStringLiteral("--tiles and --seconds are needed"));
  if (rtsp::isRtspUrl(field)) return rtspbench::wall(field, tiles, seconds, size);

  // The yardstick is taken before and after the wall and averaged, so a machine
  // whose speed drifts during the run does not tilt the ratio.
  const double viewerBefore = viewerCpuMsPerRefresh(field, 15);

  WallWindow window;
  window.setPeriod(1);
  window.setNewOnly(false);  // every refresh fetched and decoded, as in the yardstick
  QList<WallCam> cams;
  for (int i = 0; i < tiles; ++i) cams.append({QStringLiteral("Tile %1").arg(i + 1), field});
  window.setCams(cams);
  const QSize grid = wallgrid::shape(tiles);
  window.resize(grid.width() * size.width() + (grid.width() - 1) * WallWindow::kGap,
                grid.height() * size.height() + (grid.height() - 1) * WallWindow::kGap);

  LagMeter lag;

  // The longest time a tile went without a new picture, after its first.
  QElapsedTimer clock;
  QList<qint64> lastRefresh(tiles, -1);
  qint64 maxGapNs = 0;
  for (int i = 0; i < tiles; ++i)
    QObject::connect(window.tiles().at(i)->feed(), &TileFeed::refreshed, [&, i] {
      const qint64 now = clock.nsecsElapsed();
      if (lastRefresh[i] >= 0) maxGapNs = std::max(maxGapNs, now - lastRefresh[i]);
      lastRefresh[i] = now;
    });

  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  clock.start();
  const qint64 cpuBefore = cpuNs();
  window.show();
  lag.start();
  loop.exec();
  const qint64 cpu = cpuNs() - cpuBefore;
  lag.stop();

  int fetches = 0;
  int refreshes = 0;
  int fewest = std::numeric_limits<int>::max();
  for (WallTile* tile : window.tiles()) {
    fetches += tile->feed()->fetches();
    refreshes += tile->feed()->refreshes();
    fewest = std::min(fewest, tile->feed()->refreshes());
  }
  // A tile that never refreshed went the whole run without a picture.
  for (qint64 last : lastRefresh)
    if (last < 0) maxGapNs = std::max(maxGapNs, clock.nsecsElapsed());
  const double perRefresh = refreshes > 0 ? cpu / 1e6 / refreshes : 0;
  const double rss = bench::rssMb();
  window.hide();  // stops the tiles
  const double viewerMs = (viewerBefore + viewerCpuMsPerRefresh(field, 15)) / 2;
  bench::out() << "fetches " << fetches << Qt::endl;
  bench::out() << "cpu-ms-per-tile-refresh " << fixed(perRefresh) << Qt::endl;
  bench::out() << "min-refreshes-per-tile " << fewest << Qt::endl;
  bench::out() << "max-lag-ms " << bench::ms(lag.maxLagNs()) << Qt::endl;
  bench::out() << "rss " << fixed(rss, 1) << Qt::endl;
  // Beyond the figures above: the yardstick and the worst wait for a new picture.
  bench::out() << "viewer-cpu-ms-per-refresh " << fixed(viewerMs) << Qt::endl;
  bench::out() << "ratio " << fixed(viewerMs > 0 ? perRefresh / viewerMs : 0) << Qt::endl;
  bench::out() << "max-refresh-gap-ms " << bench::ms(maxGapNs) << Qt::endl;
  return 0;
}

BenchRegistrar reg("wall", wall);

}  // namespace
