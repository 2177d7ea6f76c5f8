#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include "Bench.h"
#include "viewer/ImageFiles.h"
#include "viewer/MovieReader.h"
#include "viewer/MovieWriter.h"

namespace {

int save(const QString& dir, const QString& out) {
  if (!QFileInfo(dir).isDir()) return bench::badArgs(QStringLiteral("no such folder: ") + dir);
  QList<QByteArray> pictures;
  const QDir folder(dir);
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
    QFile file(folder.filePath(name));
    if (file.open(QIODevice::ReadOnly)) pictures << file.readAll();
  }
  MovieWriter writer;
  QEventLoop loop;
  QObject::connect(&writer, &MovieWriter::finished, &loop, &QEventLoop::quit);
  QElapsedTimer clock;
  clock.start();
  writer.start(out, pictures);
  loop.exec();
  const qint64 ns = clock.nsecsElapsed();
  bench::out() << "frames " << pictures.size() << Qt::endl
               << "save " << bench::ms(ns) << Qt::endl
               << "bytes " << QFileInfo(out).size() << Qt::endl;
  return 0;
}

int load(const QString& file) {
  MovieReader reader;
  int frames = 0;
  QObject::connect(&reader, &MovieReader::frameLoaded, [&] { ++frames; });
  QEventLoop loop;
  QObject::connect(&reader, &MovieReader::finished, &loop, &QEventLoop::quit);
  QElapsedTimer clock;
  clock.start();
  reader.start(file);
  loop.exec();
  const qint64 ns = clock.nsecsElapsed();
  bench::out() << "frames " << frames << Qt::endl << "load " << bench::ms(ns) << Qt::endl;
  return 0;
}

int movie(const QStringList& args) {
  if (args.size() == 3 && args[0] == QLatin1String("save")) return save(args[1], args[2]);
  if (args.size() == 2 && args[0] == QLatin1String("load")) return load(args[1]);
  return bench::badArgs(QStringLiteral("usage: movie save DIR OUT | movie load FILE"));
}

BenchRegistrar reg("movie", movie);

}  // namespace
