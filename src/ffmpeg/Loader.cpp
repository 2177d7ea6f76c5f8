/*
 * Opens FFmpeg's libraries with dlopen when first needed and looks up symbols in them. resolve()
 * goes through handle() to loaded(), which holds one result per library for the rest of the run. A
 * failed load is held too, so it is logged once and not tried again.
 */
#include "ffmpeg/Loader.h"

#include <dlfcn.h>

#include "ffmpeg/Log.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswscale/version_major.h>
}

namespace ffmpeg {

namespace {

void* open(Library library) {
  const char* name = soname(library);
  // Never closed: forwarders keep the addresses for the whole run.
  void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
  if (handle) {
    qCDebug(lcFfmpeg, "loaded %s", name);
  } else {
    const char* why = dlerror();
    qCCritical(lcFfmpeg, "FFmpeg's %s could not be loaded: %s", name,
               why ? why : "no reason given");
  }
  return handle;
}

// One load per library, by its first caller; callers at the same time wait for it.
template <Library library>
void* loaded() {
  // Each instantiation has its own static, which is why the library is a template argument: in a
  // plain function one static would serve the first library's handle for all four.
  static void* const handle = open(library);
  return handle;
}

void* handle(Library library) {
  switch (library) {
    case Library::avutil:
      return loaded<Library::avutil>();
    case Library::avcodec:
      return loaded<Library::avcodec>();
    case Library::avformat:
      return loaded<Library::avformat>();
    case Library::swscale:
      return loaded<Library::swscale>();
  }
  Q_UNREACHABLE();
  return nullptr;
}

}  // namespace

const char* soname(Library library) {
  switch (library) {
    case Library::avutil:
      // The major version comes from the headers compiled against, so a library with another major
      // version, whose structs may differ, is not opened by this name.
      return "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
    case Library::avcodec:
      return "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
    case Library::avformat:
      return "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
    case Library::swscale:
      return "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
  }
  Q_UNREACHABLE();
  return "";
}

void* resolve(Library library, const char* symbol) {
  void* h = handle(library);
  // open() has already logged the reason, so nothing is added here.
  if (!h) return nullptr;
  void* address = dlsym(h, symbol);
  if (!address)
    qCCritical(lcFfmpeg, "FFmpeg's %s has no %s: %s", soname(library), symbol, dlerror());
  return address;
}

void fatalMissing(const char* symbol) {
  // qFatal() ends the program, which keeps the [[noreturn]] promise of the declaration.
  qFatal("FFmpeg is needed for %s, but its libraries could not be loaded (see above)", symbol);
}

}  // namespace ffmpeg
