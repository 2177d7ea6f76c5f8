#include "feed/DecoderPool.h"

#include <QThread>
#include <QThreadPool>

namespace decoderpool {

QThreadPool& shared() {
  static QThreadPool pool;
  static const bool sized = [] {
    pool.setMaxThreadCount(qBound(2, QThread::idealThreadCount() / 2, 8));
    return true;
  }();
  Q_UNUSED(sized);
  return pool;
}

}  // namespace decoderpool
