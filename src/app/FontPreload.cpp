#include "app/FontPreload.h"

#include <fontconfig/fontconfig.h>

// FcInit is thread-safe; Qt's own call later finds the configuration loaded.
FontPreload::FontPreload() : m_thread([] { FcInit(); }) {}

void FontPreload::wait() {
  if (m_thread.joinable()) m_thread.join();
}
