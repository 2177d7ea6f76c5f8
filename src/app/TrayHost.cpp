#include "app/TrayHost.h"

#include <QAction>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "app/TrayIcon.h"

TrayHost::TrayHost(QWidget* window, QAction* tick)
    : QObject(window), m_window(window), m_tick(tick), m_icon(new TrayIcon(this)) {
  connect(m_icon, &TrayIcon::showWindowRequested, this, &TrayHost::showWindow);
  connect(m_icon, &TrayIcon::exitRequested, this, &TrayHost::exitRequested);
  connect(m_icon, &TrayIcon::presenceChanged, this, &TrayHost::updateToolTip);
  connect(m_tick, &QAction::toggled, this, [this](bool shown) {
    m_icon->setShown(shown);
    updateToolTip();
  });
  window->installEventFilter(this);
}

void TrayHost::showIcon() {
  m_icon->setShown(true);
  updateToolTip();
}

void TrayHost::removeIcon() { m_icon->setShown(false); }

void TrayHost::showWindow() {
  m_window->show();
  m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
  m_window->raise();
  m_window->activateWindow();
}

void TrayHost::updateToolTip() {
  // Ticked, yet no icon to be seen: say why.
  const bool missing = m_tick->isChecked() && !m_icon->isPresent();
  m_tick->setToolTip(missing ? tr("No system tray is running; the icon appears when one starts")
                             : QString());
}

bool TrayHost::minimisesToTray() const { return m_tick->isChecked() && m_icon->isPresent(); }

bool TrayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_window || event->type() != QEvent::WindowStateChange || !m_window->isMinimized())
    return false;
  // Without an icon to bring it back, the window would be lost: minimise as usual.
  if (!minimisesToTray()) return false;
  // Leave the minimise to finish before hiding; shown again it comes back normal. One minimise
  // can bring two state changes (ours and the platform's), so by the time this runs the window
  // may have been shown again, the icon removed and the window minimised anew: asked again.
  QTimer::singleShot(0, m_window, [this] {
    if (!m_window->isMinimized() || !minimisesToTray()) return;
    m_window->hide();
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
  });
  return false;
}
