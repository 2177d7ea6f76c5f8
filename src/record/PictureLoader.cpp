/*
 * Decodes JPEGs one at a time, with a single slot for the next. request() overwrites the slot and
 * starts a decode only if none is running. The result is posted back to the loader's thread,
 * emitted if no newer request came, and startNext() then empties the slot.
 */
#include "record/PictureLoader.h"

#include <QImageReader>

PictureLoader::PictureLoader(QObject* parent) : QObject(parent) { m_pool.setMaxThreadCount(1); }

// The worker posts to this object: it must be done before the object goes.
PictureLoader::~PictureLoader() { m_pool.waitForDone(); }

QImage PictureLoader::decode(const QString& path, QSize size) {
  QImageReader reader(path, "jpeg");
  const QSize full = reader.size();
  if (!full.isValid() || full.isEmpty()) return {};
  // Only shrinks: 4000x3000 in an 800x800 box becomes 800x600. expandedTo() keeps a very flat
  // picture from getting a height of 0.
  if (size.isValid() && !size.isEmpty() &&
      (full.width() > size.width() || full.height() > size.height()))
    reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage image;
  if (!reader.read(&image)) return {};
  return image;
}

void PictureLoader::request(const QString& path, QSize size) {
  m_pending = path;
  m_pendingSize = size;
  m_hasPending = true;
  ++m_generation;
  if (!m_busy) startNext();
}

void PictureLoader::startNext() {
  if (!m_hasPending) return;
  m_hasPending = false;
  m_busy = true;
  const QString path = m_pending;
  const QSize size = m_pendingSize;
  const quint64 generation = m_generation;
  PictureLoader* self = this;
  // The worker uses copies only; m_busy, m_generation and the slot are touched on the loader's
  // thread, so they need no lock.
  m_pool.start([self, path, size, generation] {
    const QImage image = decode(path, size);
    QMetaObject::invokeMethod(
        self,
        [self, path, image, generation] {
          self->m_busy = false;
          if (generation == self->m_generation) Q_EMIT self->loaded(path, image);
          self->startNext();
        },
        Qt::QueuedConnection);
  });
}
