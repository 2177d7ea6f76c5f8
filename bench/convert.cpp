#include <QElapsedTimer>

#include "Bench.h"
#include "viewer/ImageFiles.h"

namespace {

int convert(const QStringList& args) {
  if (args.size() != 2) return bench::badArgs(QStringLiteral("usage: convert IN OUT"));
  QElapsedTimer clock;
  clock.start();
  const QImage picture = ImageFiles::open(args[0]);
  if (!picture.isNull()) ImageFiles::saveByName(args[1], picture);
  bench::out() << "ms " << bench::ms(clock.nsecsElapsed()) << Qt::endl;
  return 0;
}

BenchRegistrar reg("convert", convert);

}  // namespace
