/*
 * Encodes pictures to JPEG frames through m_encoder, gathers them in m_frames and, once the last
 * has arrived, joins and writes them in writeMovie(). An error on the way goes to fail(), which
 * keeps the reason for failureText() and sends finished(false). m_value counts the steps across
 * both phases.
 */
#include "viewer/MovieWriter.h"

#include <new>

#include "common/ProgramDir.h"
#include "viewer/ImageFiles.h"
#include "viewer/MovieFormat.h"

namespace {
// A picture that cannot be decoded gives a null image, for which encodeJpeg() returns empty bytes;
// frameEncoded() takes those as the failure.
QByteArray toFrame(const QByteArray& picture) {
  return imagefiles::encodeJpeg(imagefiles::decode(picture));
}
}  // namespace

MovieWriter::MovieWriter(QObject* parent) : QObject(parent) {}

void MovieWriter::start(const QString& path, const QList<QByteArray>& pictures) {
  cancel();
  m_path = path;
  m_frames.clear();
  m_frames.reserve(pictures.size());
  // Three pictures give 5: steps 1 to 3 for the frames, 4 for writing the movie and 5 for the end.
  m_maximum = int(pictures.size()) + 2;
  m_value = 0;
  m_running = true;
  m_failure.clear();
  m_encoder.start(
      pictures, &toFrame,
      [this](qsizetype index, const QByteArray& jpeg) { return frameEncoded(index, jpeg); },
      [this] { writeMovie(); });
}

void MovieWriter::cancel() {
  m_encoder.cancel();
  m_frames.clear();
  m_running = false;
}

bool MovieWriter::isRunning() const { return m_running; }

bool MovieWriter::frameEncoded(qsizetype, const QByteArray& jpeg) {
  if (jpeg.isEmpty()) {
    fail(atomicsave::failureText(m_path, {atomicsave::pictureNotEncoded()}));
    return false;
  }
  // Results arrive in list order, so appending keeps the order of the pictures without using the
  // index.
  m_frames.append(jpeg);
  ++m_value;
  Q_EMIT progress(m_value, m_maximum, QStringLiteral("Saving Image %1").arg(m_value));
  return true;
}

void MovieWriter::writeMovie() {
  ++m_value;
  Q_EMIT progress(m_value, m_maximum, QStringLiteral("Saving Movie..."));
  // ovm.jpg in the program directory keeps the last frame written; a frame
  // that cannot be written stops the save.
  if (!m_frames.isEmpty()) {
    const QString frameFile = programdir::file(QStringLiteral("ovm.jpg"));
    if (const atomicsave::Result saved = imagefiles::writeFile(frameFile, m_frames.last());
        !saved) {
      fail(atomicsave::failureText(frameFile, saved));
      return;
    }
  }
  atomicsave::Result saved;
  try {
    const QByteArray movie = movieformat::join(m_frames);
    // The joined movie holds its own copy of the data, so the frames can be released before the
    // save.
    m_frames.clear();
    saved = atomicsave::save(m_path, movie);
  } catch (const std::bad_alloc&) {
    saved.error = QStringLiteral("Out of memory");
  }
  if (!saved) {
    fail(atomicsave::failureText(m_path, saved));
    return;
  }
  ++m_value;
  Q_EMIT progress(m_value, m_maximum, QStringLiteral("Done!"));
  m_running = false;
  Q_EMIT finished(true);
}

void MovieWriter::fail(const QString& why) {
  // The reason and the cleared state are in place before the signal, since its handler may read
  // failureText() or start a new save.
  m_failure = why;
  m_frames.clear();
  m_running = false;
  Q_EMIT finished(false);
}
