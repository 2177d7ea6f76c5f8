/*
 * Loads a movie in stages: start() queues read(), which splits the file into m_pieces and gives
 * them to m_decoder; each decoded frame comes back through frameDecoded() and goes out as a
 * signal, and finish() ends the load. Signal handlers may call start() or cancel() in the middle.
 * Both raise m_generation, so code that finds a changed number after a signal knows that its load
 * is over and leaves the state alone.
 */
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
  // The reader could not tell the size without decoding, so the frame is decoded in full and
  // measured afterwards.
  if (!size.isValid()) {
    const QImage picture = imagefiles::decode(piece);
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
  m_path = path;
  m_running = true;
  const quint64 generation = ++m_generation;
  QTimer::singleShot(0, this, [this, generation] { read(generation); });
}

void MovieReader::cancel() {
  m_decoder.cancel();
  m_pieces.clear();
  m_running = false;
  ++m_generation;
}

void MovieReader::read(quint64 generation) {
  // start() or cancel() ran after this call was queued, so it belongs to an abandoned load.
  if (generation != m_generation) return;
  QList<QByteArray>& pieces = m_pieces;
  try {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return finish(Result::Failed);
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) return finish(Result::Failed);
    pieces = movieformat::split(content);
  } catch (const std::bad_alloc&) {
    return finish(Result::OutOfMemory);
  }
  m_count = int(pieces.size());
  Q_EMIT progress(0, m_count);
  // cancel() empties m_pieces, so without this check a load abandoned by a progress handler would
  // be reported as Failed below.
  if (generation != m_generation) return;
  if (pieces.isEmpty()) return finish(Result::Failed);
  m_decoder.start(
      pieces, &decodeFrame,
      [this](qsizetype index, const Frame& frame) { return frameDecoded(index, frame); },
      [this] { finish(Result::Loaded); });
}

bool MovieReader::frameDecoded(qsizetype index, const Frame& frame) {
  // A frame that did not decode has an empty size; returning false makes m_decoder drop the rest.
  if (frame.size.isEmpty()) {
    finish(Result::Failed);
    return false;
  }
  const quint64 generation = m_generation;
  const QByteArray bytes = m_pieces.at(index);  // a handler may cancel us
  Q_EMIT frameLoaded(bytes, frame.thumbnail, frame.size);
  if (generation != m_generation) return false;
  Q_EMIT progress(int(index) + 1, m_count);
  return generation == m_generation;
}

void MovieReader::finish(Result result) {
  // Cleared before the signal, so a handler of finished() can start the next load.
  m_running = false;
  m_pieces.clear();
  Q_EMIT finished(result);
}
