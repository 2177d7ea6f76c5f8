#pragma once

#include <QProxyStyle>

// The style the program was started with, except that the toolbar's overflow
// arrows are made when first drawn. Qt loads them through QImageReader, whose
// first use opens every image-format plugin, and every QToolBar asks for them
// as it is built, long before (if ever) they show.
class AppStyle : public QProxyStyle {
  Q_OBJECT
 public:
  explicit AppStyle(const QString& key);

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};
