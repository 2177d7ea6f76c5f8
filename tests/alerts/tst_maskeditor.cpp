/*
 * Tests the editor in which the watched part of a cam's picture is drawn, from mouse events on its
 * canvas to the mask that is stored. The helpers find widgets by object name and send press, move
 * and release events straight to the canvas. The tests then read single mask pixels, where 255 is
 * watched and 0 is ignored, both from the open editor and from what alertmask::load() returns. The
 * last test goes through AlertDialog, which opens the editor and switches its mask box on after a
 * save.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "alerts/AlertDialog.h"
#include "alerts/AlertFiles.h"
#include "alerts/MaskEditor.h"
#include "common/ProgramDir.h"

namespace {

const QString kUrl = QStringLiteral("cam.example/now.jpg");

// Qt tells the button that caused an event apart from the buttons held during it. A move is caused
// by none, so it carries NoButton while held still says Left; a release is caused by Left with
// nothing held any more.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Eight moves in even steps, the last one on the end point itself: from x 60 to 140 they fall on
// 70, 80 and so on up to 140.
void drag(QWidget* canvas, QPoint from, QPoint to) {
  send(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int i = 1; i <= 8; ++i)
    send(canvas, QEvent::MouseMove, from + (to - from) * i / 8, Qt::LeftButton);
  send(canvas, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Stops the whole program when the name is unknown, so callers can use the result without testing
// for null.
template <class T>
T* child(QWidget* parent, const char* name) {
  T* w = parent->findChild<T*>(QLatin1String(name));
  if (!w) qFatal("no %s", name);
  return w;
}

// Looked up as QAbstractButton, so the same call serves the radio buttons of the tools and the
// push buttons.
void click(QWidget* parent, const char* name) { child<QAbstractButton>(parent, name)->click(); }

int at(const QImage& mask, int x, int y) { return qGray(mask.pixel(x, y)); }

}  // namespace

class TestMaskEditor : public QObject {
  Q_OBJECT

  QImage m_picture{640, 480, QImage::Format_RGB32};

 private Q_SLOTS:
  void init() {
    // The tests share kUrl, and the drawing ones begin with nothing watched, so a mask stored by
    // one test must not be there for the next.
    QDir(programdir::path()).removeRecursively();
    programdir::path();
    m_picture.fill(QColor(90, 140, 60));
  }

  // What the tools leave on the mask, and that OK stores exactly that.
  void toolsDrawTheMask_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<QPoint>>("watched");
    QTest::addColumn<QList<QPoint>>("ignored");
    // The stroke runs along y = 50 from x 60 to 140. The point (140, 55) needs a brush that
    // reaches at least 5 pixels to the side; the ignored points are 40 pixels or more away from
    // it.
    QTest::newRow("paint a stroke") << "paint" << QList<QPoint>{{60, 50}, {100, 50}, {140, 55}}
                                    << QList<QPoint>{{100, 100}, {20, 50}, {300, 300}};
    QTest::newRow("rectangle") << "rectangle" << QList<QPoint>{{205, 105}, {250, 150}, {295, 195}}
                               << QList<QPoint>{{190, 150}, {310, 150}, {250, 90}, {250, 210}};
    QTest::newRow("erase from all") << "erase" << QList<QPoint>{{100, 150}, {0, 0}, {479, 359}}
                                    << QList<QPoint>{{60, 50}, {100, 50}, {140, 50}};
    QTest::newRow("none after paint")
        << "none" << QList<QPoint>{} << QList<QPoint>{{100, 50}, {0, 0}, {479, 359}};
  }

  void toolsDrawTheMask() {
    QFETCH(QString, steps);
    QFETCH(QList<QPoint>, watched);
    QFETCH(QList<QPoint>, ignored);
    MaskEditor editor(QStringLiteral("Harbour"), kUrl, m_picture);
    editor.show();
    // Canvas and mask are both 480 x 360 here, so the points dragged over and the mask pixels read
    // back use the same coordinates.
    auto* canvas = child<QWidget>(&editor, "picMask");
    // The picture's shape, kept within 480 x 360.
    QCOMPARE(canvas->size(), QSize(480, 360));
    if (steps == QLatin1String("paint") || steps == QLatin1String("none")) {
      click(&editor, "optMaskPaint");
      drag(canvas, {60, 50}, {140, 50});
      if (steps == QLatin1String("none")) click(&editor, "btnMaskNone");
    } else if (steps == QLatin1String("rectangle")) {
      click(&editor, "optMaskRectangle");
      // Dragged from the lower right to the upper left: the rectangle must come out the same
      // whichever corner it starts from.
      drag(canvas, {300, 200}, {200, 100});
    } else {
      click(&editor, "btnMaskAll");
      click(&editor, "optMaskErase");
      drag(canvas, {60, 50}, {140, 50});
    }
    const QImage drawn = editor.mask();
    for (const QPoint& p : watched)
      QVERIFY2(at(drawn, p.x(), p.y()) == 255, qPrintable(QString::number(p.x())));
    for (const QPoint& p : ignored)
      QVERIFY2(at(drawn, p.x(), p.y()) == 0, qPrintable(QString::number(p.x())));

    child<QDialogButtonBox>(&editor, "buttons")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    const alertmask::Loaded stored = alertmask::load(kUrl);
    QCOMPARE(stored.problem, alertmask::Loaded::Problem::None);
    QCOMPARE(stored.mask.size(), QSize(480, 360));
    for (const QPoint& p : watched) QCOMPARE(at(stored.mask, p.x(), p.y()), 255);
    for (const QPoint& p : ignored) QCOMPARE(at(stored.mask, p.x(), p.y()), 0);
  }

  // A stored mask, drawn over another size, opens stretched over this picture;
  // Cancel leaves the file as it was.
  void storedMaskIsEditedAndCancelKeepsIt() {
    QImage left(64, 48, QImage::Format_Grayscale8);
    left.fill(0);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 32; ++x) left.scanLine(y)[x] = 255;
    QVERIFY(alertmask::save(kUrl, left));
    MaskEditor editor(QStringLiteral("Harbour"), kUrl, QImage(1280, 720, QImage::Format_RGB32));
    editor.show();
    auto* canvas = child<QWidget>(&editor, "picMask");
    QCOMPARE(canvas->size(), QSize(480, 270));
    // The stored mask covers its left 32 of 64 columns, which becomes x below 240 on the 480 wide
    // canvas. So 100 is watched and 400 is not.
    QCOMPARE(at(editor.mask(), 100, 100), 255);
    QCOMPARE(at(editor.mask(), 400, 100), 0);
    click(&editor, "btnMaskAll");
    child<QDialogButtonBox>(&editor, "buttons")->button(QDialogButtonBox::Cancel)->click();
    // Had Cancel saved the mask after the click on All, the size would be 480 x 270 and the pixel
    // at x = 50 would be 255.
    QCOMPARE(alertmask::load(kUrl).mask.size(), QSize(64, 48));
    QCOMPARE(at(alertmask::load(kUrl).mask, 50, 10), 0);
  }

  // The Alerts dialog opens the editor over the picture it was given; a mask
  // saved there is switched on.
  void alertsDialogOpensTheEditor() {
    AlertSettings s;
    s.urlField = kUrl;
    AlertDialog dialog(QStringLiteral("Harbour"), s);
    dialog.setPicture(m_picture);
    dialog.show();
    QVERIFY(!child<QCheckBox>(&dialog, "chkMask")->isChecked());
    click(&dialog, "btnMaskEdit");
    // The click has to return while the editor is still open, as the test goes on to draw in it;
    // the editor must also be a child of the dialog to be found here.
    auto* editor = dialog.findChild<MaskEditor*>(QStringLiteral("frmAlertMask"));
    QVERIFY(editor);
    QCOMPARE(child<QWidget>(editor, "picMask")->size(), QSize(480, 360));
    click(editor, "optMaskRectangle");
    drag(child<QWidget>(editor, "picMask"), {10, 10}, {100, 100});
    child<QDialogButtonBox>(editor, "buttons")->button(QDialogButtonBox::Ok)->click();
    QVERIFY(child<QCheckBox>(&dialog, "chkMask")->isChecked());
    // The setting is on as soon as the editor is accepted, before the Alerts dialog itself is
    // closed.
    QVERIFY(dialog.settings().useMask);
    QCOMPARE(at(alertmask::load(kUrl).mask, 50, 50), 255);
  }
};

QTEST_MAIN(TestMaskEditor)
#include "tst_maskeditor.moc"
