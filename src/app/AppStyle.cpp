/*
 * Defers the toolbar's two overflow arrows until they are needed and leaves other icons to the
 * base style.
 */
#include "app/AppStyle.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStyleOption>

#include "common/LazyIcon.h"

AppStyle::AppStyle(const QString& key) : QProxyStyle(key) {}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                             const QWidget* widget) const {
  if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
    return QProxyStyle::standardIcon(icon, option, widget);
  // Qt's styles read only the direction from the option for these arrows.
  const Qt::LayoutDirection direction =
      option ? option->direction : QGuiApplication::layoutDirection();
  // The caller's option may be gone when this runs, so only its direction is captured. If the base
  // style has been destroyed, the icon is empty.
  return lazyicon::deferred([base = QPointer<QStyle>(baseStyle()), icon, direction] {
    if (!base) return QIcon();
    QStyleOption opt;
    opt.direction = direction;
    return base->standardIcon(icon, &opt, nullptr);
  });
}
