#include "viewer/MovieReader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTimer>
#include <new>

#include "viewer/History.h"
#include "viewer/ImageFiles.h"
#include "viewer/MovieFormat.h"

namespace {
// Only the thumbnail is kept, so the frame is decoded straight to that size,
// which lets the JPEG decoder skip most of its work; all of the data is
// still read, so a broken frame is still found.
MovieReader::Frame decodeFrame(const QByteArray& piece) {
  QByteArray bytes = piece;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (!size.isValid()) {
    const QImage picture = ImageFiles::decode(piece);
    return {History::makeThumbnail(picture), picture.size()};
  }
  reader.setScaledSize(History::kThumbnailSize);
  const QImage thumbnail = reader.read();
  if (thumbnail.isNull()) return {};
  return {History::makeThumbnail(thumbnail), size};
}
}  // namespace

MovieReader::MovieReader(QObject* parent) : QObject(parent) {}

void MovieReader::start(const QString& path) {
  cancel();
  path_ = path;
  running_ = true;
  const quint64 generation = ++generation_;
  QTimer::singleShot(0, this, [this, generation] { read(generation); });
}

void MovieReader::cancel() {
  decoder_.cancel();
  pieces_.clear();
  running_ = false;
  ++generation_;
}

void MovieReader::read(quint64 generation) {
  if (generation != generation_) return;
  QList<QByteArray>& pieces = pieces_;
  try {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return finish(Result::Failed);
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) return finish(Result::Failed);
    pieces = MovieFormat::split(content);
  } catch (const std::bad_alloc&) {
    return finish(Result::OutOfMemory);
  }
  count_ = int(pieces.size());
  Q_EMIT progress(0, count_);
  if (generation != generation_) return;
  if (pieces.isEmpty()) return finish(Result::Failed);
  decoder_.start(
      pieces, &decodeFrame,
      [this](qsizetype index, const Frame& frame) { return frameDecoded(index, frame); },
      [this] { finish(Result::Loaded); });
}

bool MovieReader::frameDecoded(qsizetype index, const Frame& frame) {
  if (frame.size.isEmpty()) {
    finish(Result::Failed);
    return false;
  }
  const quint64 generation = generation_;
  const QByteArray bytes = pieces_.at(index);  // a handler may cancel us
  Q_EMIT frameLoaded(bytes, frame.thumbnail, frame.size);
  if (generation != generation_) return false;
  Q_EMIT progress(int(index) + 1, count_);
  return generation == generation_;
}

void MovieReader::finish(Result result) {
  running_ = false;
  pieces_.clear();
  Q_EMIT finished(result);
}
