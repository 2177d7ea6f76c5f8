#include "camlist/CamIcons.h"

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
  return QIcon::fromTheme(QStringLiteral("camera-web"), QIcon(QStringLiteral(":/camlist/cam.xpm")));
}

QIcon folder() {
  initCamlistResources();
  return QIcon::fromTheme(QStringLiteral("folder"), QIcon(QStringLiteral(":/camlist/folder.xpm")));
}

}  // namespace CamIcons
