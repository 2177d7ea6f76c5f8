#include "camlist/CamIcons.h"

#include "common/LazyIcon.h"

// Resources of a static library must be registered by hand, once.
static void initCamlistResources() {
  static bool done = false;
  if (done) return;
  done = true;
  Q_INIT_RESOURCE(camlist);
}

namespace CamIcons {

QIcon cam() {
  initCamlistResources();
  return LazyIcon::themed(QStringLiteral("camera-web"), QStringLiteral(":/camlist/cam.xpm"));
}

QIcon folder() {
  initCamlistResources();
  return LazyIcon::themed(QStringLiteral("folder"), QStringLiteral(":/camlist/folder.xpm"));
}

}  // namespace CamIcons
