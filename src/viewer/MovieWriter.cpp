#include "viewer/MovieWriter.h"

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
  m_failure.clear();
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
    fail(atomicsave::failureText(path_, {atomicsave::pictureNotEncoded()}));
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
  // ovm.jpg in the program directory keeps the last frame written; a frame
  // that cannot be written stops the save.
  if (!frames_.isEmpty()) {
    const QString frameFile = ProgramDir::file(QStringLiteral("ovm.jpg"));
    if (const atomicsave::Result saved = ImageFiles::writeFile(frameFile, frames_.last()); !saved) {
      fail(atomicsave::failureText(frameFile, saved));
      return;
    }
  }
  atomicsave::Result saved;
  try {
    const QByteArray movie = MovieFormat::join(frames_);
    frames_.clear();
    saved = atomicsave::save(path_, movie);
  } catch (const std::bad_alloc&) {
    saved.error = QStringLiteral("Out of memory");
  }
  if (!saved) {
    fail(atomicsave::failureText(path_, saved));
    return;
  }
  ++value_;
  Q_EMIT progress(value_, maximum_, QStringLiteral("Done!"));
  running_ = false;
  Q_EMIT finished(true);
}

void MovieWriter::fail(const QString& why) {
  m_failure = why;
  frames_.clear();
  running_ = false;
  Q_EMIT finished(false);
}
