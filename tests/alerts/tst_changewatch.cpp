/*
 * Tests which pictures in a run raise a change alert, and how pictures are turned into the small
 * grey frames that detection compares. sequences() builds a table of named runs; sequence_data()
 * makes three rows of each, and sequence() feeds the run to a fresh ChangeWatch and compares the
 * indexes that alerted with the expected ones. The remaining tests cover GreyFrame and the verdict
 * on damaged or unsuitable pictures. Pictures in a run are one second apart, so an index is also
 * the number of seconds since the start.
 */
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

#include "alerts/ChangeWatch.h"
#include "alerts/GreyFrame.h"
#include "feed/FrameDecoder.h"
#include "support/ScenePictures.h"

namespace {

using Look = ScenePictures::Look;

// A person-sized figure in a 640 x 480 scene, standing on the grass.
const QRect kPerson(300, 250, 64, 176);
// Spans x 520 to 583, wholly in the right half, so a region or mask that covers x below 320 leaves
// it out.
const QRect kPersonRight(520, 250, 64, 176);

// One run of pictures. picture(i) makes the JPEG bytes of number i, counted from 0; mask is used
// only when settings.useMask is set, and an empty expected means the run must stay silent.
struct Sequence {
  int pictures = 0;
  std::function<QByteArray(int)> picture;
  AlertSettings settings;
  QImage mask;
  QTime start = QTime(12, 0);
  QList<int> expected;  // the pictures that raise an alert
};

AlertSettings changeOn() {
  AlertSettings s;
  s.urlField = QStringLiteral("cam.example/now.jpg");
  s.onChange = true;
  return s;
}

// The same scene throughout, with `from` onwards changed by `change`.
std::function<QByteArray(int)> sceneWith(int from, const std::function<void(Look&, int)>& change) {
  // Shared because a Sequence is copied into the table and out of it again: the copies of the
  // function keep one scene alive between them after this call has returned.
  auto scene = std::make_shared<ScenePictures>();
  return [scene, from, change](int i) {
    Look look;
    // Quality jumps about between 40 and 95 (40, 77, 58 for the first three), so the pictures
    // differ in compression even while the scene stands still.
    look.quality = 40 + (i * 37) % 56;
    if (i >= from) change(look, i);
    return scene->jpeg(look);
  };
}

QImage leftHalfMask() {
  QImage mask(64, 48, QImage::Format_Grayscale8);
  mask.fill(0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 32; ++x) mask.scanLine(y)[x] = 255;
  return mask;
}

QHash<QString, Sequence> sequences() {
  QHash<QString, Sequence> all;
  const auto add = [&](const char* name, const Sequence& s) { all.insert(QLatin1String(name), s); };

  {
    auto scene = std::make_shared<ScenePictures>();
    Sequence s;
    s.pictures = 100;
    s.settings = changeOn();
    s.picture = [scene](int i) {
      Look look;
      look.noise = 4 + i % 7;
      look.quality = 25 + (i * 29) % 71;
      return scene->jpeg(look);
    };
    add("sensor and JPEG noise, 100 pictures", s);
  }
  {
    auto scene = std::make_shared<ScenePictures>();
    Sequence s;
    s.pictures = 50;
    s.settings = changeOn();
    s.picture = [scene](int i) {
      Look look;
      // Brightness climbs from 0.45 to 1.0 in 49 steps of about 0.011, which adds up to more than
      // double without any single jump; the run expects no alert.
      look.gain = 0.45 + 0.55 * i / 49.0;
      return scene->jpeg(look);
    };
    add("slow dawn over 50 pictures", s);
  }
  // Forty pictures; from the 21st on, a block stands in the scene.
  const auto entering = [](const QRect& block, const AlertSettings& settings, QList<int> expected) {
    Sequence s;
    s.pictures = 40;
    s.settings = settings;
    s.picture = sceneWith(20, [block](Look& l, int) { l.blocks = {block}; });
    s.expected = std::move(expected);
    return s;
  };
  // Someone moving about from the 21st picture on.
  const auto moving = [](int pictures, int holdSeconds, QList<int> expected) {
    Sequence s;
    s.pictures = pictures;
    s.settings = changeOn();
    s.settings.holdSeconds = holdSeconds;
    // Neighbouring pictures never show the figure in the same place: from picture 20 on, the
    // shifts run -140, 70, -70, 140, 0 and then repeat. The places are at least 70 pixels apart
    // and the figure is 64 wide, so they don't overlap either. This keeps the change going, unlike
    // a block that stands still.
    s.picture = sceneWith(
        20, [](Look& l, int i) { l.blocks = {kPerson.translated(((i * 83) % 5 - 2) * 70, 0)}; });
    s.expected = std::move(expected);
    return s;
  };
  AlertSettings left = changeOn();
  left.region = QRectF(0, 0, 0.5, 1);
  AlertSettings masked = changeOn();
  masked.useMask = true;
  AlertSettings quiet = changeOn();
  // The quiet time starts later in the day than it ends, so it runs over midnight. The night run
  // begins at 23:30 and stays silent; the morning run begins at 06:00 sharp, and its change at
  // 06:00:20 is told.
  quiet.quietFrom = QTime(22, 0);
  quiet.quietUntil = QTime(6, 0);
  AlertSettings off = changeOn();
  off.onChange = false;

  add("person walks in and stays", entering(kPerson, changeOn(), {20}));
  add("person outside the region", entering(kPersonRight, left, {}));
  Sequence outsideMask = entering(kPersonRight, masked, {});
  outsideMask.mask = leftHalfMask();
  add("person outside the mask", outsideMask);
  Sequence insideMask = entering(QRect(100, 250, 64, 176), masked, {20});
  insideMask.mask = leftHalfMask();
  add("person inside the mask", insideMask);
  Sequence night = entering(kPerson, quiet, {});
  night.start = QTime(23, 30);
  add("quiet hours across midnight", night);
  Sequence morning = entering(kPerson, quiet, {20});
  morning.start = QTime(6, 0);
  add("after quiet hours", morning);
  add("change alerts off", entering(kPerson, off, {}));
  {
    Sequence s;
    s.pictures = 40;
    s.settings = changeOn();
    s.picture = sceneWith(20, [](Look& l, int) {
      l.gain = 1.5;
      l.offset = 30;
    });
    s.expected = {20};
    add("light switched on", s);
  }
  {
    // A car parks: the change lasts, and is told once.
    Sequence s = entering(QRect(200, 330, 240, 110), changeOn(), {20});
    // The block stands for 80 seconds, longer than the hold, and still there is no second alert:
    // the end of the hold alone doesn't tell an unchanged scene again.
    s.pictures = 100;
    add("lasting change, 60 s hold", s);
  }
  // The first alert is at picture 20. With 80 pictures the last is number 79, 59 s later and still
  // held back; one more picture reaches 80, exactly 60 s later, and is told.
  add("moving for 59 s after an alert", moving(80, 60, {20}));
  add("moving for 60 s after an alert", moving(81, 60, {20, 80}));
  add("hold set to 10 s", moving(81, 10, {20, 30, 40, 50, 60, 70, 80}));
  {
    // Damaged pictures among still ones; then a new size, which starts the
    // background again, and a person once it has been learned.
    auto scene = std::make_shared<ScenePictures>();
    auto big = std::make_shared<ScenePictures>(QSize(800, 600));
    Sequence s;
    s.pictures = 60;
    s.settings = changeOn();
    // Pictures 12 to 14 are unusable and must neither alert nor upset the ones after them. The
    // larger scene begins at 30, which leaves 20 pictures to learn it before the figure appears at
    // 50. That figure is kPerson's 64 x 176 scaled by 800/640, so 80 x 220.
    s.picture = [scene, big](int i) {
      Look look;
      if (i == 12) return scene->jpeg(look).left(3000);
      if (i == 13) return QByteArray("<html>Not Found</html>");
      if (i == 14) return ScenePictures::encode(QImage(32, 24, QImage::Format_RGB32), 80);
      if (i < 30) return scene->jpeg(look);
      if (i >= 50) look.blocks = {QRect(380, 320, 80, 220)};
      return big->jpeg(look);
    };
    s.expected = {50};
    add("damaged pictures and a new size", s);
  }
  return all;
}

}  // namespace

class TestChangeWatch : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each sequence three times: from the bytes alone (a cam nobody views), and
  // from the picture as a view's feed decoded it, fitted to 400 x 300 the way
  // the viewer asks for it, and at full size for a view larger than the picture.
  void sequence_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("viewFit");
    QStringList names = sequences().keys();
    // QHash gives its keys in no fixed order; sorting keeps the order of the rows the same from
    // run to run.
    names.sort();
    for (const QString& name : names) {
      QTest::newRow(qPrintable(name + QStringLiteral(", bytes"))) << name << QSize();
      QTest::newRow(qPrintable(name + QStringLiteral(", view's picture")))
          << name << QSize(400, 300);
      QTest::newRow(qPrintable(name + QStringLiteral(", full-size picture")))
          << name << QSize(4000, 3000);
    }
  }

  void sequence() {
    QFETCH(QString, name);
    QFETCH(QSize, viewFit);
    // The row carries just the name, and the table is built again here, so no scene or function is
    // shared between rows.
    const Sequence s = sequences().value(name);
    ChangeWatch watch(s.settings);
    if (s.settings.useMask) watch.setMask(s.mask);
    const QDateTime start(QDate(2026, 6, 1), s.start);
    QList<int> alerts;
    for (int i = 0; i < s.pictures; ++i) {
      const QByteArray bytes = s.picture(i);
      // An invalid viewFit stands for a cam without a view: the null image leaves the watch only
      // the bytes to work from.
      const QImage decoded = viewFit.isValid() ? FrameDecoder::decode(bytes, viewFit) : QImage();
      if (watch.picture(bytes, start.addSecs(i), decoded)) alerts.append(i);
    }
    QCOMPARE(alerts, s.expected);
  }

  // The view's picture gives the frame the scaled decode gives, near enough
  // that switching between the two raises nothing.
  void decodedPictureMatchesScaledDecode_data() {
    QTest::addColumn<QSize>("fit");
    QTest::newRow("160 wide") << QSize(160, 120);
    QTest::newRow("400 wide") << QSize(400, 300);
    QTest::newRow("full size") << QSize();
  }

  void decodedPictureMatchesScaledDecode() {
    QFETCH(QSize, fit);
    ScenePictures scene;
    const QByteArray bytes = scene.jpeg({});
    const auto fromBytes = GreyFrame::fromJpeg(bytes);
    const auto fromView = GreyFrame::fromImage(FrameDecoder::decode(bytes, fit));
    QVERIFY(fromBytes && fromView);
    QCOMPARE(fromView->size(), fromBytes->size());
    double sum = 0;
    for (std::size_t i = 0; i < fromView->pixels.size(); ++i)
      sum += qAbs(int(fromView->pixels[i]) - int(fromBytes->pixels[i]));
    // The average difference per pixel must stay below 6 of 255 grey levels. For a 160 x 120 frame
    // that means a sum below 115,200.
    QVERIFY2(sum / double(fromView->pixels.size()) < 6.0, qPrintable(QString::number(sum)));

    // A view narrower than 160 pixels is not enough: the bytes are read again.
    QVERIFY(!GreyFrame::fromImage(FrameDecoder::decode(bytes, QSize(120, 90))));
    ChangeWatch watch(changeOn());
    watch.picture(bytes, QDateTime::currentDateTime(), FrameDecoder::decode(bytes, QSize(120, 90)));
    QCOMPARE_NE(watch.lastResult().verdict, ChangeDetector::Verdict::Skipped);
  }

  // A picture cut short still decodes for the view; detection skips it.
  void cutShortViewPictureIsSkipped() {
    ScenePictures scene;
    const QByteArray whole = scene.jpeg({});
    const QByteArray cut = whole.left(whole.size() * 2 / 3);
    const QImage shown = FrameDecoder::decode(cut, QSize(400, 300));
    QVERIFY(!shown.isNull());
    QVERIFY(!GreyFrame::looksWhole(cut));
    // Bytes after the end of the picture are no sign of damage, so a trailing line break must
    // still pass as whole.
    QVERIFY(GreyFrame::looksWhole(whole + QByteArray("\r\n")));
    ChangeWatch watch(changeOn());
    QVERIFY(!watch.picture(cut, QDateTime::currentDateTime(), shown));
    QCOMPARE(watch.lastResult().verdict, ChangeDetector::Verdict::Skipped);
  }

  // The alert's score is the changed share of the watched cells.
  void scoreOfALightSwitchedOn() {
    ChangeWatch watch(changeOn());
    const auto picture = sceneWith(10, [](Look& l, int) {
      l.gain = 1.5;
      l.offset = 30;
    });
    const QDateTime start(QDate(2026, 6, 1), QTime(12, 0));
    std::optional<double> score;
    // Each pass overwrites the score, so what remains is the answer to picture 10, the first
    // bright one; pictures 0 to 9 served as the background.
    for (int i = 0; i <= 10; ++i) score = watch.picture(picture(i), start.addSecs(i));
    QVERIFY(score);
    QVERIFY2(*score > 0.5 && *score <= 1.0, qPrintable(QString::number(*score)));
  }

  void unusablePicturesAreSkipped_data() {
    QTest::addColumn<QByteArray>("bytes");
    ScenePictures scene;
    const QByteArray whole = scene.jpeg({});
    QTest::newRow("cut short") << whole.left(whole.size() / 2);
    QTest::newRow("not a picture") << QByteArray("HTTP/1.0 404 Not Found\r\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("tiny") << ScenePictures::encode(QImage(40, 30, QImage::Format_RGB32), 80);
    // Wide enough, but far too flat: 160 pixels across would leave it only 16 high.
    QTest::newRow("banner") << ScenePictures::encode(QImage(1000, 100, QImage::Format_RGB32), 80);
  }

  void unusablePicturesAreSkipped() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!GreyFrame::fromJpeg(bytes));
    ChangeWatch watch(changeOn());
    QVERIFY(!watch.picture(bytes, QDateTime::currentDateTime()));
    QCOMPARE(watch.lastResult().verdict, ChangeDetector::Verdict::Skipped);
  }

  void framesAre160Wide_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("frame");
    QTest::newRow("VGA") << QSize(640, 480) << QSize(160, 120);
    QTest::newRow("full HD") << QSize(1920, 1080) << QSize(160, 90);
    // Height follows the picture's shape and is rounded: 160 * 144 / 176 is 130.9, so 131, and the
    // portrait's 213.3 becomes 213.
    QTest::newRow("QCIF") << QSize(176, 144) << QSize(160, 131);
    QTest::newRow("portrait") << QSize(480, 640) << QSize(160, 213);
  }

  void framesAre160Wide() {
    QFETCH(QSize, picture);
    QFETCH(QSize, frame);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(QColor(200, 200, 200));
    const auto grey = GreyFrame::fromJpeg(ScenePictures::encode(image, 90));
    QVERIFY(grey);
    QCOMPARE(grey->size(), frame);
    // The point (80, 60) lies inside even the lowest frame, 160 x 90. Two levels of slack allow
    // for the rounding in JPEG and the grey conversion.
    QVERIFY(qAbs(int(grey->at(80, 60)) - 200) <= 2);
  }
};

QTEST_MAIN(TestChangeWatch)
#include "tst_changewatch.moc"
