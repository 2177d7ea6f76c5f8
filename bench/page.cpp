/*
 * Fetches one URL with PageFetcher, printing each status text as it arrives and then either the
 * size received or no-finish.
 */
#include <QEventLoop>
#include <QTimer>

#include "Bench.h"
#include "directory/PageFetcher.h"

namespace {

int page(const QStringList& args) {
  if (args.size() != 1 || args.first().isEmpty())
    return bench::badArgs(QStringLiteral("usage: ovisto-bench page URL"));
  PageFetcher fetcher;
  QEventLoop loop;
  // Stays at -1 unless Finished arrives, which keeps an empty page (0 bytes) apart from a timeout.
  qsizetype finishedBytes = -1;
  QObject::connect(&fetcher, &PageFetcher::Status, [](const QString& text) {
    bench::out() << "status \"" << text << "\"" << Qt::endl;
  });
  QObject::connect(&fetcher, &PageFetcher::Finished, &loop, [&](const QString& data) {
    finishedBytes = data.size();  // one character per byte
    loop.quit();
  });
  // A coarse timer may be off by 5%, which is half a second here.
  QTimer::singleShot(10000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  fetcher.Retrieve(args.first());
  loop.exec();
  if (finishedBytes >= 0)
    bench::out() << "finished " << finishedBytes << Qt::endl;
  else
    bench::out() << "no-finish" << Qt::endl;
  return 0;
}

BenchRegistrar reg("page", page);

}  // namespace
