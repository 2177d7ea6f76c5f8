/*
 * Checks that AppStyle, built over Fusion, supplies toolbar overflow arrows that render exactly
 * like those of a plain Fusion style, and that a real toolbar's overflow button gets one. The
 * first test holds the two styles side by side without installing either, while the second
 * installs AppStyle on the application, where it stays for the rest of the run.
 */
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "app/AppStyle.h"

class TestAppStyle : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The overflow arrows are made when drawn, and then look as the base
  // style's own, in either direction.
  void overflowArrowsAsTheBaseStyleDraws_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    for (int icon :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
      for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QTest::addRow("%d %s", icon, direction == Qt::LeftToRight ? "ltr" : "rtl")
            << icon << direction;
      }
    }
  }

  void overflowArrowsAsTheBaseStyleDraws() {
    QFETCH(int, icon);
    QFETCH(Qt::LayoutDirection, direction);
    AppStyle style(QStringLiteral("Fusion"));
    std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOption option;
    option.direction = direction;
    const auto sp = QStyle::StandardPixmap(icon);
    const QIcon lazy = style.standardIcon(sp, &option);
    const QIcon own = base->standardIcon(sp, &option);
    for (int size : {8, 16, 32}) QCOMPARE(lazy.pixmap(size).toImage(), own.pixmap(size).toImage());
  }

  void toolBarOverflowButtonGetsTheArrow() {
    // QApplication takes ownership of the style, so it is not deleted here.
    QApplication::setStyle(new AppStyle(QStringLiteral("Fusion")));
    QToolBar bar;
    auto* extension = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(extension);
    // Asks for a drawn pixmap, since an icon can be non-null and still draw nothing.
    QVERIFY(!extension->icon().pixmap(16).isNull());
  }
};

QTEST_MAIN(TestAppStyle)
#include "tst_appstyle.moc"
