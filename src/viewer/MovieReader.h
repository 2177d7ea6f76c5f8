#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include "viewer/OrderedMap.h"

// Loads the frames of a movie file. The file is read whole and split; the
// frames are decoded in memory on the thread pool and handed out in order
// while the event loop runs. No temporary file is used, so a fetch writing
// its own temporary picture at the same time is not disturbed.
class MovieReader : public QObject {
  Q_OBJECT
 public:
  enum class Result { Loaded, Failed, OutOfMemory };
  Q_ENUM(Result)

  // What the history keeps of a decoded frame, made on the thread pool.
  struct Frame {
    QImage thumbnail;
    QSize size;
  };

  explicit MovieReader(QObject* parent = nullptr);

  // Reading begins once the event loop runs again, so a progress window can
  // show first.
  void start(const QString& path);
  // Abandons a running load without finished().
  void cancel();
  bool isRunning() const { return m_running; }

 Q_SIGNALS:
  void progress(int value, int maximum);
  // A frame's JPEG bytes, with its history thumbnail and size.
  void frameLoaded(const QByteArray& bytes, const QImage& thumbnail, QSize size);
  // Loaded when every frame decoded and there was at least one; otherwise
  // the frames handed out before the fault stand.
  void finished(MovieReader::Result result);

 private:
  void read(quint64 generation);
  bool frameDecoded(qsizetype index, const Frame& frame);
  void finish(Result result);

  OrderedMap<Frame> m_decoder;
  QList<QByteArray> m_pieces;
  QString m_path;
  int m_count = 0;
  bool m_running = false;
  quint64 m_generation = 0;
};
