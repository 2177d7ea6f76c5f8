#pragma once

#include <QSize>
#include <QString>

// wall for rtsp:// fields: the real wall window, its tiles playing live.
namespace rtspbench {

int wall(const QString& url, int tiles, int seconds, const QSize& size);

}  // namespace rtspbench
