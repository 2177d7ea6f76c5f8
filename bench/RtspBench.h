#pragma once

#include <QSize>
#include <QString>

// live and wall for rtsp:// fields: the stream core into picture views, until
// the viewer plays such fields itself.
namespace rtspbench {

int live(const QString& url, int seconds);
int wall(const QString& url, int tiles, int seconds, const QSize& size);

}  // namespace rtspbench
