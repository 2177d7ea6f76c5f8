#include "app/TrayIcon.h"

#include <QSystemTrayIcon>

#include "app/AppIcon.h"

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon() { setShown(false); }

void TrayIcon::setShown(bool shown) {
  shown_ = shown;
  if (shown && !icon_ && QSystemTrayIcon::isSystemTrayAvailable()) {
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
