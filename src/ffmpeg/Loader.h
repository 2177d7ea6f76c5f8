#pragma once

#include <QtGlobal>
#include <type_traits>

extern "C" {
#include <libavutil/error.h>
}

// FFmpeg's libraries are opened by their sonames the first time one of their functions is
// called, not when the program starts: most runs never stream or export, and loading them (with
// the codecs they bring) is a large part of a start.
namespace ffmpeg {

enum class Library { avutil, avcodec, avformat, swscale };

// The soname the headers were built against, e.g. "libavcodec.so.59".
const char* soname(Library library);

// The symbol's address, or nullptr when the library cannot be loaded or lacks it (said once in
// the log, with the loader's reason). Loads the library on its first call; thread-safe.
void* resolve(Library library, const char* symbol);

[[noreturn]] void fatalMissing(const char* symbol);

// What a forwarder returns when its function cannot be had.
enum class Missing { Error, Null, Nothing, Fatal };

template <typename T, Missing how>
T onMissing(const char* symbol) {
  if constexpr (how == Missing::Fatal) {
    fatalMissing(symbol);
  } else if constexpr (how == Missing::Error) {
    static_assert(std::is_same_v<T, int>, "only an int error code can say it");
    return AVERROR(ELIBACC);
  } else if constexpr (how == Missing::Null) {
    static_assert(std::is_pointer_v<T>, "only a pointer can be null");
    return nullptr;
  } else {
    static_assert(std::is_void_v<T>, "a function with a result must give one");
  }
}

}  // namespace ffmpeg
