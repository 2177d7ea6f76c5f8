#include <QPainter>
#include <QtTest>

#include "common/LazyIcon.h"

namespace {

// A 3x2 picture: red, clear, blue / blue, red, clear.
const QByteArray kSmall =
    "/* XPM */\n"
    "static const char* small_xpm[] = {\n"
    "/* width height colours chars */\n"
    "\"3 2 3 1\",\n"
    "\"r c #FF0000\",\n"
    "\". c None\",\n"
    "\"b c #0000FF\",\n"
    "\"r.b\",\n"
    "\"br.\"};\n";

QImage argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

QImage png(const QColor& colour) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

}  // namespace

class TestLazyIcon : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void decodesXpm() {
    const QImage image = argb(lazyicon::fromXpmText(kSmall));
    QCOMPARE(image.size(), QSize(3, 2));
    QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(qAlpha(image.pixel(1, 0)), 0);
    QCOMPARE(image.pixel(2, 0), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(0, 1), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(1, 1), qRgb(255, 0, 0));
    QCOMPARE(qAlpha(image.pixel(2, 1)), 0);
    // The same as Qt's own reader makes of the text.
    QCOMPARE(image, argb(QImage::fromData(kSmall, "XPM")));
  }

  void rejectsMalformedXpm_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no strings") << QByteArray("static const char* x[] = {};");
    QTest::newRow("header of three numbers") << QByteArray("\"3 2 3\", \"r c #FF0000\"");
    QTest::newRow("header not numbers") << QByteArray("\"a b c d\", \"r c #FF0000\", \"r\"");
    QTest::newRow("no width") << QByteArray("\"0 1 1 1\", \"r c #FF0000\", \"r\"");
    QTest::newRow("more rows named than given")
        << QByteArray("\"1 3 1 1\", \"r c #FF0000\", \"r\", \"r\"");
    QTest::newRow("more colours named than given") << QByteArray("\"1 1 4 1\", \"r c #FF0000\"");
    QTest::newRow("row shorter than the width")
        << QByteArray("\"3 1 1 1\", \"r c #FF0000\", \"rr\"");
    QTest::newRow("colour line without a colour") << QByteArray("\"1 1 1 1\", \"r\", \"r\"");
    QTest::newRow("string not ended") << QByteArray("\"1 1 1 1\", \"r c #FF0000\", \"r");
    QTest::newRow("comment not ended") << QByteArray("\"1 1 1 1\", \"r c #FF0000\", /* \"r\"");
    QTest::newRow("pixel shorter than its characters")
        << QByteArray("\"1 1 1 2\", \"rr c #FF0000\", \"r\"");
  }

  void rejectsMalformedXpm() {
    QFETCH(QByteArray, text);
    QVERIFY(lazyicon::fromXpmText(text).isNull());
  }

  void deferredIsMadeOnceWhenFirstDrawn() {
    int made = 0;
    const QIcon icon = lazyicon::deferred([&made] {
      ++made;
      return QIcon(QPixmap::fromImage(png(Qt::green)));
    });
    // Laying a view out measures and tests the icon; neither makes it.
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.actualSize(QSize(16, 16)), QSize(16, 16));
    QCOMPARE(made, 0);

    QCOMPARE(argb(icon.pixmap(16).toImage()), png(Qt::green));
    QPixmap canvas(16, 16);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(0, 0, 16, 16));
    painter.end();
    QCOMPARE(argb(canvas.toImage()), png(Qt::green));
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    QCOMPARE(made, 1);
  }

  void themedTakesThemeIconOrOwnDrawing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString theme = dir.filePath(QStringLiteral("ovisto-test"));
    QVERIFY(QDir().mkpath(theme + QStringLiteral("/16x16/apps")));
    QFile index(theme + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=ovisto-test\nDirectories=16x16/apps\n\n"
        "[16x16/apps]\nSize=16\nType=Fixed\n");
    index.close();
    QVERIFY(png(Qt::blue).save(theme + QStringLiteral("/16x16/apps/ovisto-cam.png")));
    QFile own(dir.filePath(QStringLiteral("own.xpm")));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write(kSmall);
    own.close();

    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    // Made before the theme is chosen: the look-up waits for the first use.
    const QIcon inTheme = lazyicon::themed(QStringLiteral("ovisto-cam"), own.fileName());
    const QIcon notInTheme = lazyicon::themed(QStringLiteral("ovisto-absent"), own.fileName());
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName(QStringLiteral("ovisto-test"));

    const QImage themed = argb(inTheme.pixmap(16).toImage());
    const QImage fallback = argb(notInTheme.pixmap(16).toImage());
    const QString themedName = inTheme.name();
    QIcon::setThemeName(oldTheme);
    QIcon::setThemeSearchPaths(oldPaths);

    QCOMPARE(themed, png(Qt::blue));
    QCOMPARE(themedName, QStringLiteral("ovisto-cam"));
    QCOMPARE(fallback, argb(QImage::fromData(kSmall, "XPM")));
  }
};

QTEST_MAIN(TestLazyIcon)
#include "tst_lazyicon.moc"
