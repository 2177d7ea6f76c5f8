#pragma once

#include <QSize>
#include <QString>

// wall for rtsp:// fields: the stream core into picture views (live goes
// through the real viewer).
namespace rtspbench {

int wall(const QString& url, int tiles, int seconds, const QSize& size);

}  // namespace rtspbench
