#include "app/FontPreload.h"

#include <fontconfig/fontconfig.h>

// FcInit is thread-safe; Qt's own call later finds the configuration loaded.
FontPreload::FontPreload() : thread_([] { FcInit(); }) {}

void FontPreload::wait() {
  if (thread_.joinable()) thread_.join();
}
