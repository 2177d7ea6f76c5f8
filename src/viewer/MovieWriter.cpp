#include "viewer/MovieWriter.h"

#include <QSaveFile>
#include <new>

#include "common/ProgramDir.h"
#include "viewer/ImageFiles.h"
#include "viewer/MovieFormat.h"

namespace {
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
  m_maximum = int(pictures.size()) + 2;
  m_value = 0;
  m_running = true;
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
    fail();
    return false;
  }
  m_frames.append(jpeg);
  ++m_value;
  Q_EMIT progress(m_value, m_maximum, QStringLiteral("Saving Image %1").arg(m_value));
  return true;
}

void MovieWriter::writeMovie() {
  ++m_value;
  Q_EMIT progress(m_value, m_maximum, QStringLiteral("Saving Movie..."));
  // ovm.jpg in the program directory keeps the last frame written.
  if (!m_frames.isEmpty())
    imagefiles::writeFile(programdir::file(QStringLiteral("ovm.jpg")), m_frames.last());
  bool ok = false;
  try {
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
      const QByteArray movie = movieformat::join(m_frames);
      m_frames.clear();
      ok = file.write(movie) == movie.size() && file.commit();
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    fail();
    return;
  }
  ++m_value;
  Q_EMIT progress(m_value, m_maximum, QStringLiteral("Done!"));
  m_running = false;
  Q_EMIT finished(true);
}

void MovieWriter::fail() {
  m_frames.clear();
  m_running = false;
  Q_EMIT finished(false);
}
