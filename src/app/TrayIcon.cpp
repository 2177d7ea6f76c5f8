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
  shown_ = shown;
  if (shown && !icon_ && !g_available && trayAvailable()) {
    icon_ = new QSystemTrayIcon(appIcon(), this);
    icon_->setToolTip(QStringLiteral("Ovisto"));
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                Q_EMIT showWindowRequested();
            });
  }
  if (icon_) icon_->setVisible(shown);
}

bool TrayIcon::isPresent() const {
  return shown_ && (icon_ != nullptr || g_available.value_or(false));
}
