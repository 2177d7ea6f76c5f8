#pragma once

#include <QByteArray>

struct AVFrame;

namespace rtsp {

// A decoded 8-bit 4:2:0 frame as a JPEG of its full size, encoded straight
// from its planes with the colours the view's conversion gives them, so no
// full-size RGB copy is made. Empty for other formats.
QByteArray frameJpeg(const AVFrame* frame, int quality);

}  // namespace rtsp
