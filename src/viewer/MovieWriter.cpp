#include "viewer/MovieWriter.h"

#include <QSaveFile>
#include <new>

#include "common/ProgramDir.h"
#include "viewer/ImageFiles.h"
#include "viewer/MovieFormat.h"

namespace {
QByteArray toFrame(const QByteArray& picture) {
  return ImageFiles::encodeJpeg(ImageFiles::decode(picture));
}
}  // namespace

MovieWriter::MovieWriter(QObject* parent) : QObject(parent) {}

void MovieWriter::start(const QString& path, const QList<QByteArray>& pictures) {
  cancel();
  path_ = path;
  frames_.clear();
  frames_.reserve(pictures.size());
  maximum_ = int(pictures.size()) + 2;
  value_ = 0;
  running_ = true;
  encoder_.start(
      pictures, &toFrame,
      [this](qsizetype index, const QByteArray& jpeg) { return frameEncoded(index, jpeg); },
      [this] { writeMovie(); });
}

void MovieWriter::cancel() {
  encoder_.cancel();
  frames_.clear();
  running_ = false;
}

bool MovieWriter::isRunning() const { return running_; }

bool MovieWriter::frameEncoded(qsizetype, const QByteArray& jpeg) {
  if (jpeg.isEmpty()) {
    fail();
    return false;
  }
  frames_.append(jpeg);
  ++value_;
  Q_EMIT progress(value_, maximum_, QStringLiteral("Saving Image %1").arg(value_));
  return true;
}

void MovieWriter::writeMovie() {
  ++value_;
  Q_EMIT progress(value_, maximum_, QStringLiteral("Saving Movie..."));
  // ovm.jpg in the program directory keeps the last frame written.
  if (!frames_.isEmpty())
    ImageFiles::writeFile(ProgramDir::file(QStringLiteral("ovm.jpg")), frames_.last());
  bool ok = false;
  try {
    QSaveFile file(path_);
    if (file.open(QIODevice::WriteOnly)) {
      const QByteArray movie = MovieFormat::join(frames_);
      frames_.clear();
      ok = file.write(movie) == movie.size() && file.commit();
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    fail();
    return;
  }
  ++value_;
  Q_EMIT progress(value_, maximum_, QStringLiteral("Done!"));
  running_ = false;
  Q_EMIT finished(true);
}

void MovieWriter::fail() {
  frames_.clear();
  running_ = false;
  Q_EMIT finished(false);
}
