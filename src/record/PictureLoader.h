#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

// Decodes recorded pictures on a worker thread, scaled while decoding to the
// size asked for. Only the newest request is answered: while the user scrubs,
// pictures that are no longer wanted are dropped unseen.
class PictureLoader : public QObject {
  Q_OBJECT

 public:
  explicit PictureLoader(QObject* parent = nullptr);
  ~PictureLoader() override;

  // size: the box the picture must fit (aspect ratio kept); empty for full size.
  void request(const QString& path, QSize size);

  // The decode the thread runs; a null image for a damaged file.
  static QImage decode(const QString& path, QSize size);

 Q_SIGNALS:
  // On the loader's thread, for the newest request only.
  void loaded(const QString& path, const QImage& image);

 private:
  void startNext();

  QThreadPool m_pool;  // one thread, waited for when the loader goes
  QString m_pending;
  QSize m_pendingSize;
  bool m_hasPending = false;
  bool m_busy = false;
  quint64 m_generation = 0;
};
