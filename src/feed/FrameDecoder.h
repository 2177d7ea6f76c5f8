#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <optional>

// Decodes encoded pictures on a worker thread, newest first: a frame handed in
// while one is being decoded replaces any frame still waiting, so a slow
// decode drops frames instead of queueing them.
class FrameDecoder : public QObject {
  Q_OBJECT
 public:
  // Decodes on a worker of its own.
  explicit FrameDecoder(QObject* parent = nullptr);
  // Decodes on the pool's workers, which many decoders can share: a wall of
  // tiles decodes on a few threads instead of one per tile.
  explicit FrameDecoder(QThreadPool* pool, QObject* parent = nullptr);
  ~FrameDecoder() override;

  // Decodes the bytes scaled to fit `fit` with the aspect ratio kept (JPEG
  // decodes at 1/2, 1/4 or 1/8 straight away), or at full size when fit is not
  // valid. The tag comes back with the result.
  void submit(const QByteArray& encoded, const QSize& fit = QSize(), quint64 tag = 0);
  bool busy() const { return m_running || m_waiting.has_value(); }
  // Quality of the decoding, as QImageReader::setQuality takes it. Below 50 a
  // JPEG is decoded with the faster DCT and plain chroma upsampling, which small
  // previews do not show; -1 (the default) is the reader's own.
  void setQuality(int quality) { m_quality = quality; }

  // Decodes on the calling thread, as submit() does on the worker.
  static QImage decode(const QByteArray& encoded, const QSize& fit = QSize(), int quality = -1);

 Q_SIGNALS:
  // Delivered on the thread the decoder lives in. The image is null when the
  // bytes are not a picture.
  void decoded(const QImage& image, const QByteArray& encoded, quint64 tag);
  // A waiting frame was replaced by a newer one before it was decoded.
  void dropped(quint64 tag);

 private:
  struct Job {
    QByteArray encoded;
    QSize fit;
    quint64 tag = 0;
    int quality = -1;
  };
  void run(Job job);
  void jobDone();

  // A private worker unless a pool is shared, so decoders never wait behind
  // unrelated pool work.
  QThreadPool m_ownPool;
  QThreadPool* m_pool;
  // Declared after the pool: it is gone, its job finished, before the pool goes.
  QFutureWatcher<QImage> m_watcher;
  Job m_current;
  bool m_running = false;
  std::optional<Job> m_waiting;
  int m_quality = -1;
};
