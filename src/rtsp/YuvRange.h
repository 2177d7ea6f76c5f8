#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace rtsp {

// The full-range YUV formats swscale calls deprecated (JPEG's, a decoder's MJPEG
// output), as plain YUV with the range said apart.
inline AVPixelFormat plainYuv(AVPixelFormat format, bool* fullRange) {
  *fullRange = true;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    default:
      *fullRange = false;
      return format;
  }
}

}  // namespace rtsp
