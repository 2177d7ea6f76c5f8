/*
 * Watches mouse moves throughout the application while full screen is on and shows or hides the
 * viewer's toolbar by the mouse's height. setActive() installs the filter and lends mouse tracking
 * to the viewer's widgets, then undoes both.
 */
#include "app/FullScreenMode.h"

#include <QApplication>
#include <QMouseEvent>

#include "viewer/WebCam.h"

namespace {

constexpr int kTopEdge = 2;  // px from the top that bring the toolbar down

}  // namespace

FullScreenMode::FullScreenMode(WebCam* viewer) : QObject(viewer), m_viewer(viewer) {}

void FullScreenMode::setActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  m_viewer->setPictureAlone(active);
  if (active) {
    // Moves without a button reach the filter only from tracked widgets.
    QList<QWidget*> all = m_viewer->findChildren<QWidget*>();
    all.append(m_viewer);
    for (QWidget* w : all) {
      // Widgets that tracked the mouse already are not noted, so leaving full screen does not
      // switch their tracking off.
      if (w->hasMouseTracking()) continue;
      w->setMouseTracking(true);
      m_tracked.append(w);
    }
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
    for (const QPointer<QWidget>& w : std::exchange(m_tracked, {}))
      if (w) w->setMouseTracking(false);
  }
}

bool FullScreenMode::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == m_viewer->window()) {
    const auto* move = static_cast<QMouseEvent*>(event);
    // The move may come from any widget in the window, so its position is converted to the
    // viewer's coordinates first.
    followMouse(m_viewer->mapFromGlobal(move->globalPosition().toPoint()).y());
  }
  return QObject::eventFilter(watched, event);
}

void FullScreenMode::followMouse(int y) {
  const bool shown = m_viewer->toolBarShown();
  if (y < kTopEdge && !shown)
    m_viewer->showToolBarOver(true);
  else if (y > m_viewer->toolBarHeight() && shown)
    m_viewer->showToolBarOver(false);
}
