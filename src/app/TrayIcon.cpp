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
    : QObject(parent), menu_(std::make_unique<QMenu>()), watch_(new QTimer(this)) {
  menu_->setObjectName(QStringLiteral("mnuTray"));
  QAction* show = menu_->addAction(tr("&Show"));
  show->setObjectName(QStringLiteral("mnuTrayShow"));
  connect(show, &QAction::triggered, this, &TrayIcon::showWindowRequested);
  menu_->addSeparator();
  QAction* exit = menu_->addAction(tr("E&xit"));
  exit->setObjectName(QStringLiteral("mnuTrayExit"));
  connect(exit, &QAction::triggered, this, &TrayIcon::exitRequested);
  watch_->setInterval(kWatchMs);
  connect(watch_, &QTimer::timeout, this, &TrayIcon::update);
}

TrayIcon::~TrayIcon() {
  // Its owner may be half gone by now: tell nobody.
  blockSignals(true);
  setShown(false);
}

void TrayIcon::setShown(bool shown) {
  shown_ = shown;
  update();
}

void TrayIcon::update() {
  const bool present = shown_ && trayAvailable();
  if (present && !icon_ && !g_available) {
    icon_ = new QSystemTrayIcon(appIcon(), this);
    icon_->setToolTip(QStringLiteral("Ovisto"));
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                Q_EMIT showWindowRequested();
            });
  }
  if (icon_) icon_->setVisible(present);
  if (shown_ && !present)
    watch_->start();
  else
    watch_->stop();
  if (present == present_) return;
  present_ = present;
  Q_EMIT presenceChanged(present_);
}
