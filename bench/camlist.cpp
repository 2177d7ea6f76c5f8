/*
 * Times a camera list of adjustable size: adding the entries, saving, loading into a second list
 * that is on screen, and searching by prefix. The names and the search texts are generated the
 * same way on each run, so runs with equal arguments do equal work. Figures come out in that
 * order, with the memory use last.
 */
#include "camlist/CamList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <vector>

#include "Bench.h"

namespace {

const char* const kWords[] = {"Harbor",  "Main Street", "Beach",  "Airport", "Bridge",   "Tower",
                              "Station", "Square",      "Park",   "Marina",  "Downtown", "Summit",
                              "Lake",    "Ski Slope",   "Campus", "Highway"};

// The number picks both words, the second changing once every 16 cams: 35 gives 35 % 16 = 3 and 35
// / 16 = 2, so "Airport Beach Cam 35". The number at the end keeps names distinct when word pairs
// repeat.
QString camName(int i) {
  const int words = int(std::size(kWords));
  return QStringLiteral("%1 %2 Cam %3")
      .arg(QLatin1String(kWords[i % words]), QLatin1String(kWords[(i / words) % words]))
      .arg(i);
}

int run(const QStringList& args) {
  int cams = 100000;
  int categories = 50;
  for (qsizetype i = 0; i < args.size(); ++i) {
    bool ok = false;
    if (args[i] == QLatin1String("--cams") && i + 1 < args.size()) {
      cams = args[++i].toInt(&ok);
      if (!ok || cams < 0) return bench::badArgs(QStringLiteral("--cams needs a count"));
    } else if (args[i] == QLatin1String("--categories") && i + 1 < args.size()) {
      categories = args[++i].toInt(&ok);
      if (!ok || categories < 1)
        return bench::badArgs(QStringLiteral("--categories needs a count"));
    } else {
      return bench::badArgs(QStringLiteral("usage: camlist [--cams N] [--categories M]"));
    }
  }

  QElapsedTimer t;
  {
    // The block destroys this list before the second is made, so the two are never alive together.
    CamList list;
    t.start();
    for (int i = 0; i < cams; ++i)
      list.AddCam(camName(i), QStringLiteral("http://cam%1.example.net/live/image.jpg").arg(i),
                  QStringLiteral("Category %1").arg(i % categories));
    bench::out() << "add " << bench::ms(t.nsecsElapsed()) << Qt::endl;
    t.start();
    list.SaveFile();
    bench::out() << "save " << bench::ms(t.nsecsElapsed()) << Qt::endl;
  }

  CamList list;
  list.resize(300, 600);
  list.show();
  QApplication::processEvents();
  t.start();
  list.LoadFile();
  // Handled inside the timed span, so events the load has posted count towards it.
  QApplication::processEvents();
  bench::out() << "load " << bench::ms(t.nsecsElapsed()) << Qt::endl;

  // The fixed seed repeats the same picks on each run.
  QRandomGenerator rng(7);
  QStringList prefixes;
  for (int i = 0; i < 100; ++i) {
    // A count of 0 is accepted above, and max keeps the range from being empty.
    const QString name = camName(int(rng.bounded(std::max(cams, 1))));
    // Takes 1 to all of the name's characters, never an empty prefix.
    prefixes << name.left(1 + int(rng.bounded(qsizetype(name.size()))));
    // Pairs each hit with a miss, as no word in the table starts with "Zq".
    prefixes << QStringLiteral("Zq%1 nothing").arg(i);
  }
  std::vector<qint64> times;
  QString sink;
  for (const QString& p : prefixes) {
    t.start();
    sink = list.Search(p);
    times.push_back(t.nsecsElapsed());
  }
  std::sort(times.begin(), times.end());
  // There are exactly 200 times, so 99 and 100 are the middle two: 4000 and 6000 ns give 5.000 us.
  // Another number of prefixes needs other indexes.
  const double median = (times[99] + times[100]) / 2.0 / 1000.0;
  bench::out() << "search-us " << QString::number(median, 'f', 3) << Qt::endl;
  bench::out() << "rss " << QString::number(bench::rssMb(), 'f', 1) << Qt::endl;
  return 0;
}

BenchRegistrar reg("camlist", run);

}  // namespace
