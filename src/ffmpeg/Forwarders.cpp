// The FFmpeg functions the program links against: each loads its library on the first call,
// looks the real function up once, and calls it.
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include "ffmpeg/Functions.h"
#include "ffmpeg/Loader.h"

// The real function's address, looked up by the first call (static locals start once, also
// across threads).
#define OVISTO_FFMPEG_FORWARD(library, result, name, params, args, missing)                    \
  extern "C" result name params {                                                              \
    static const auto real =                                                                   \
        reinterpret_cast<decltype(&::name)>(ffmpeg::resolve(ffmpeg::Library::library, #name)); \
    if (!real) return ffmpeg::onMissing<result, ffmpeg::Missing::missing>(#name);              \
    return real args;                                                                          \
  }

OVISTO_FFMPEG_FUNCTIONS(OVISTO_FFMPEG_FORWARD)

// Callers print what this writes, so without libavutil it still says why.
extern "C" int av_strerror(int errnum, char* errbuf, size_t errbuf_size) {
  static const auto real = reinterpret_cast<decltype(&::av_strerror)>(
      ffmpeg::resolve(ffmpeg::Library::avutil, "av_strerror"));
  if (real) return real(errnum, errbuf, errbuf_size);
  std::snprintf(errbuf, errbuf_size, "%s could not be loaded",
                ffmpeg::soname(ffmpeg::Library::avutil));
  return AVERROR(ELIBACC);
}
