#include "app/TrayIcon.h"

#include <QSystemTrayIcon>

#include "app/AppIcon.h"

namespace {
std::optional<bool> g_available;
bool trayAvailable() { return g_available.value_or(QSystemTrayIcon::isSystemTrayAvailable()); }
}  // namespace

void TrayIcon::overrideAvailability(std::optional<bool> available) { g_available = available; }

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon() { setShown(false); }

void TrayIcon::setShown(bool shown) {
  m_shown = shown;
  if (shown && !m_icon && !g_available && trayAvailable()) {
    m_icon = new QSystemTrayIcon(appIcon(), this);
    m_icon->setToolTip(QStringLiteral("Ovisto"));
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                Q_EMIT showWindowRequested();
            });
  }
  if (m_icon) m_icon->setVisible(shown);
}

bool TrayIcon::isPresent() const {
  return m_shown && (m_icon != nullptr || g_available.value_or(false));
}
