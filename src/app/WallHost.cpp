/*
 * Makes the wall window on first need and carries its state between the stored settings and the
 * live window. Both show overloads go through make, restore calls show only for a wall stored as
 * open, and store writes what the window holds at that moment. If the window is destroyed the
 * QPointer turns null and the next make starts again from m_stored, a reference that must outlive
 * this object.
 */
#include "app/WallHost.h"

#include "common/IniFile.h"
#include "common/WindowGeometry.h"
#include "viewer/WebCam.h"
#include "wall/WallWindow.h"

WallHost::WallHost(QWidget* owner, WebCam* viewer, const IniFile& stored,
                   std::function<QString(const QString& url)> nameOf)
    : QObject(owner),
      m_owner(owner),
      m_viewer(viewer),
      m_stored(stored),
      m_nameOf(std::move(nameOf)) {}

WallWindow* WallHost::window() const { return m_wall; }

WallWindow* WallHost::make() {
  if (m_wall) return m_wall;
  const WallPrefs p = WallPrefs::read(m_stored, m_nameOf);
  m_wall = new WallWindow(m_owner);
  if (m_alerts) m_wall->setAlerts(m_alerts);
  Q_EMIT made(m_wall);
  m_wall->setPeriod(p.period.value_or(m_viewer->RefreshPeriod()));
  m_wall->setNewOnly(m_viewer->NewOnly());
  m_wall->setStreamPrefs([this](const QString& url) { return StreamPrefs::read(m_stored, url); });
  m_wall->setCams(p.cams);
  // Where it was, else centred on the main window; on a screen either way.
  QRect place = p.geometry.value_or(QRect(QPoint(), m_wall->size()));
  if (!p.geometry) place.moveCenter(m_owner->geometry().center());
  m_wall->setGeometry(windowgeometry::onScreen(place));
  connect(m_wall, &WallWindow::openInViewer, this, &WallHost::openInViewer);
  return m_wall;
}

void WallHost::restore() {
  // Only the open flag is used, so the name lookup can be empty.
  if (WallPrefs::read(m_stored, {}).open) show();
}

void WallHost::show() {
  WallWindow* wall = make();
  wall->show();
  // The frame is known once shown: it too must lie on the screen.
  const QRect frame = wall->frameGeometry();
  const QRect fitted = windowgeometry::onScreen(frame);
  if (fitted != frame) {
    // resize takes the size without the frame, so it loses what the frame lost: 820 by 640 fitted
    // to 800 by 600 takes off 20 and 40.
    wall->resize(wall->size() - (frame.size() - fitted.size()));
    wall->move(fitted.topLeft());
  }
  wall->raise();
  wall->activateWindow();
}

void WallHost::show(const QList<WallCam>& cams) {
  make()->setCams(cams);
  show();
}

void WallHost::store(IniFile& ini) const {
  if (!m_wall) return;
  WallPrefs wall;
  wall.open = m_wall->isVisible();
  wall.period = m_wall->period();
  wall.cams = m_wall->cams();
  const QRect normal = m_wall->normalGeometry();
  wall.geometry = normal.isValid() ? normal : m_wall->geometry();
  wall.write(ini);
}
