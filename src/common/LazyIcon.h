#pragma once

#include <QByteArrayView>
#include <QIcon>
#include <QImage>
#include <functional>

// Icons whose making waits until they are first drawn or measured, so that
// building a window does not pay for it before the window shows.
namespace lazyicon {

// The icon that `make` returns, made on first use. Until then the icon counts
// as not null and fills any size it is asked for.
QIcon deferred(std::function<QIcon()> make);

// The desktop icon theme's icon `name`, or else our own XPM drawing from the
// resource `fallbackXpm`. The theme loader's first look-up costs more than
// the rest of a window.
QIcon themed(const QString& name, const QString& fallbackXpm);

// Decodes the text of an XPM file without QImageReader, whose first use
// opens every image-format plugin. A null image when the text is malformed.
QImage fromXpmText(QByteArrayView text);

}  // namespace lazyicon
