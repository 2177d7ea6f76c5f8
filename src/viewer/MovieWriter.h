#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "viewer/OrderedMap.h"

// Saves pictures as a movie file. Each picture comes as the bytes of its
// picture file and is decoded and encoded as JPEG on the thread pool while
// the event loop runs; progress is reported frame by frame, in order. The
// movie and ovm.jpg are written whole through the save helper, so a failed or
// cancelled save leaves the old files.
class MovieWriter : public QObject {
  Q_OBJECT
 public:
  explicit MovieWriter(QObject* parent = nullptr);

  // Progress runs from 0 to pictures.size() + 2: one step per frame
  // ("Saving Image n"), one for "Saving Movie..." and one for "Done!".
  void start(const QString& path, const QList<QByteArray>& pictures);
  // Abandons a running save without finished().
  void cancel();
  bool isRunning() const;
  // After finished(false): what failed, naming the file, for the user.
  QString failureText() const { return m_failure; }

 Q_SIGNALS:
  void progress(int value, int maximum, const QString& caption);
  void finished(bool saved);

 private:
  bool frameEncoded(qsizetype index, const QByteArray& jpeg);
  void writeMovie();
  void fail(const QString& why);

  OrderedMap<QByteArray> m_encoder;
  QString m_path;
  QList<QByteArray> m_frames;
  int m_maximum = 0;
  int m_value = 0;
  bool m_running = false;
  QString m_failure;
};
