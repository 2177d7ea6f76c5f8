#include "camlist/CamIcons.h"

#include "common/LazyIcon.h"

// Resources of a static library must be registered by hand, once.
static void initCamlistResources() {
  static bool done = false;
  if (done) return;
  done = true;
  Q_INIT_RESOURCE(camlist);
}

namespace camicons {

QIcon cam() {
  initCamlistResources();
  return lazyicon::themed(QStringLiteral("camera-web"), QStringLiteral(":/camlist/cam.xpm"));
}

QIcon folder() {
  initCamlistResources();
  return lazyicon::themed(QStringLiteral("folder"), QStringLiteral(":/camlist/folder.xpm"));
}

}  // namespace camicons
