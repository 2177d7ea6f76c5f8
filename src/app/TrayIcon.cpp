/*
 * Turns a wish for an icon into a real one whenever the desktop has a place for it. setShown
 * records the wish; update compares it with what is available, creates or hides the icon, keeps
 * the watch timer running while the wish is unmet, and emits presenceChanged when the outcome
 * flips. The menu exists from construction on, so an owner can use it before any icon is made.
 */
#include "app/TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/AppIcon.h"

namespace {
std::optional<bool> g_available;
bool trayAvailable() { return g_available.value_or(QSystemTrayIcon::isSystemTrayAvailable()); }

// How often a wanted icon looks for a notification area that was missing.
constexpr int kWatchMs = 2000;
}  // namespace

void TrayIcon::overrideAvailability(std::optional<bool> available) { g_available = available; }

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()), m_watch(new QTimer(this)) {
  m_menu->setObjectName(QStringLiteral("mnuTray"));
  QAction* show = m_menu->addAction(tr("&Show"));
  show->setObjectName(QStringLiteral("mnuTrayShow"));
  connect(show, &QAction::triggered, this, &TrayIcon::showWindowRequested);
  m_menu->addSeparator();
  QAction* exit = m_menu->addAction(tr("E&xit"));
  exit->setObjectName(QStringLiteral("mnuTrayExit"));
  connect(exit, &QAction::triggered, this, &TrayIcon::exitRequested);
  m_watch->setInterval(kWatchMs);
  connect(m_watch, &QTimer::timeout, this, &TrayIcon::update);
}

TrayIcon::~TrayIcon() {
  // Its owner may be half gone by now: tell nobody.
  blockSignals(true);
  setShown(false);
}

void TrayIcon::setShown(bool shown) {
  m_shown = shown;
  update();
}

bool TrayIcon::showMessage(const QString& title, const QString& text) {
  if (!m_present || !m_icon || !QSystemTrayIcon::supportsMessages()) return false;
  m_icon->showMessage(title, text);
  return true;
}

void TrayIcon::update() {
  const bool present = m_shown && trayAvailable();
  // Made once and kept; later calls only switch its visibility. While availability is overridden
  // no real icon is made, so m_present can be true with m_icon still null, and showMessage has to
  // test both.
  if (present && !m_icon && !g_available) {
    m_icon = new QSystemTrayIcon(appIcon(), this);
    m_icon->setToolTip(QStringLiteral("Ovisto"));
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                Q_EMIT showWindowRequested();
            });
  }
  if (m_icon) m_icon->setVisible(present);
  if (m_shown && !present)
    m_watch->start();
  else
    m_watch->stop();
  if (present == m_present) return;
  m_present = present;
  Q_EMIT presenceChanged(m_present);
}
