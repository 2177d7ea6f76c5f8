/*
 * Checks jpegreader::read against QImageReader on JPEGs that Qt writes during the test, so no
 * sample files are needed. jpegOf encodes a test picture, both readers decode the same bytes, and
 * sizes are compared before maxDifference looks at the pixels. The other tests feed cut, oversized
 * or many-scan input. They hold the reader to two different answers: an empty optional for bytes
 * it gives nothing for, and an optional holding a null image for a picture with too many scans.
 */
#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>

#include "ManyScans.h"
#include "feed/FrameDecoder.h"
#include "feed/JpegReader.h"
#include "viewer/TestPictures.h"

namespace {

// jpegOf applies a field only when it is set, so a default Encoding gives a plain, non-progressive
// colour JPEG with no extra metadata.
struct Encoding {
  bool progressive = false;
  bool gray = false;
  QString comment;
  QColorSpace colorSpace;
  int dotsPerMeter = 0;
};

Encoding gray() {
  Encoding how;
  how.gray = true;
  return how;
}

Encoding progressive() {
  Encoding how;
  how.progressive = true;
  return how;
}

QByteArray jpegOf(QImage picture, const Encoding& how = {}) {
  // Qt writes a Grayscale8 image as a JPEG with one component; an RGB picture would get three even
  // if every pixel were gray.
  if (how.gray) picture = picture.convertToFormat(QImage::Format_Grayscale8);
  if (!how.comment.isEmpty()) picture.setText(QStringLiteral("Description"), how.comment);
  if (how.colorSpace.isValid()) picture.setColorSpace(how.colorSpace);
  if (how.dotsPerMeter) {
    picture.setDotsPerMeterX(how.dotsPerMeter);
    picture.setDotsPerMeterY(how.dotsPerMeter);
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(80);
  writer.setProgressiveScanWrite(how.progressive);
  writer.write(picture);
  return out;
}

// What Qt's own reader makes of the bytes with the same fit and quality.
QImage qtRead(const QByteArray& encoded, const QSize& fit, int quality) {
  QBuffer buffer;
  buffer.setData(encoded);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "jpeg");
  // A negative quality leaves QImageReader at its default, matching the -1 rows below.
  if (quality >= 0) reader.setQuality(quality);
  // size() comes from the header alone; the scaled size has to be set before read() decodes the
  // pixels.
  const QSize full = reader.size();
  // A default QSize is invalid and means full size. Pictures are only ever shrunk: 640 x 360 in
  // 300 x 300 becomes 300 x 168, as 360 * 300 / 640 = 168.75 loses its fraction. expandedTo keeps
  // a very long, thin picture from ending up with a side of 0.
  if (fit.isValid() && (full.width() > fit.width() || full.height() > fit.height()))
    reader.setScaledSize(full.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  return reader.read().convertToFormat(QImage::Format_RGB32);
}

// The largest difference of any channel of any pixel.
int maxDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  // The loops follow a's size, so b must be at least as large; callers compare the sizes first.
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return worst;
}

}  // namespace

// QtTest runs each _data function first, then calls the test of the same name once per row. A
// failed check returns from the current function, so later lines may rely on earlier checks, such
// as has_value() before the optional is used.
class TestJpegReader : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Same pixels as QImageReader wherever JPEG's own reduction lands on the size;
  // between reductions the last step is bilinear, a hair from Qt's box filter.
  void matchesQtReader_data() {
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QSize>("fit");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<int>("tolerance");
    const QByteArray colour = jpegOf(testPicture(3, 640, 360));
    QTest::newRow("colour") << colour << QSize() << -1 << QSize(640, 360) << 0;
    QTest::newRow("gray") << jpegOf(testPicture(4, 320, 200), gray()) << QSize() << -1
                          << QSize(320, 200) << 0;
    QTest::newRow("progressive") << jpegOf(testPicture(5, 320, 200), progressive()) << QSize() << -1
                                 << QSize(320, 200) << 0;
    // Neither side is a multiple of the 8-pixel JPEG block (37 = 4 * 8 + 5, 23 = 2 * 8 + 7), so
    // the blocks at the right and bottom edges are only partly shown.
    QTest::newRow("odd size") << jpegOf(testPicture(6, 37, 23)) << QSize() << -1 << QSize(37, 23)
                              << 0;
    QTest::newRow("exact quarter") << colour << QSize(160, 90) << -1 << QSize(160, 90) << 0;
    QTest::newRow("exact eighth") << colour << QSize(80, 45) << -1 << QSize(80, 45) << 0;
    // Halving gives 320 x 180 and quartering 160 x 90, so 300 x 168 needs a further scaling step,
    // hence the tolerance of 4 per channel.
    QTest::newRow("between reductions") << colour << QSize(300, 300) << -1 << QSize(300, 168) << 4;
    QTest::newRow("fast quarter") << colour << QSize(160, 90) << 40 << QSize(160, 90) << 0;
    QTest::newRow("fast between") << colour << QSize(250, 250) << 40 << QSize(250, 140) << 0;
    // A fit larger than the picture must not enlarge it.
    QTest::newRow("fit larger than picture")
        << colour << QSize(1000, 1000) << -1 << QSize(640, 360) << 0;
  }
  void matchesQtReader() {
    QFETCH(QByteArray, encoded);
    QFETCH(QSize, fit);
    QFETCH(int, quality);
    QFETCH(QSize, expected);
    QFETCH(int, tolerance);
    const std::optional<QImage> ours = jpegreader::read(encoded, fit, quality);
    QVERIFY(ours.has_value());
    QCOMPARE(ours->format(), QImage::Format_RGB32);
    QCOMPARE(ours->size(), expected);
    const QImage theirs = qtRead(encoded, fit, quality);
    QCOMPARE(theirs.size(), expected);
    QVERIFY2(maxDifference(*ours, theirs) <= tolerance,
             qPrintable(QString::number(maxDifference(*ours, theirs))));
  }

  // What QImageReader also reads from the file: density, comments, colour profile.
  void keepsWhatTheFileSays() {
    Encoding how;
    how.comment = QStringLiteral("Front door");
    how.colorSpace = QColorSpace::DisplayP3;
    // 3780 dots per metre is about 96 per inch. The result is compared with Qt's reading, not with
    // 3780, so rounding between units does not matter.
    how.dotsPerMeter = 3780;
    const QByteArray encoded = jpegOf(testPicture(7, 64, 48), how);
    const std::optional<QImage> ours = jpegreader::read(encoded);
    QVERIFY(ours.has_value());
    const QImage theirs = QImage::fromData(encoded);
    QCOMPARE(ours->dotsPerMeterX(), theirs.dotsPerMeterX());
    QCOMPARE(ours->dotsPerMeterY(), theirs.dotsPerMeterY());
    QCOMPARE(ours->text(QStringLiteral("Description")), QStringLiteral("Front door"));
    QCOMPARE(ours->colorSpace(), theirs.colorSpace());
    // Two missing profiles would compare equal as well, so this makes sure one was really read.
    QVERIFY(ours->colorSpace().isValid());
  }

  // A picture cut short shows what arrived, as QImageReader shows it.
  void truncatedDecodesAsFarAsItGoes() {
    const QByteArray whole = jpegOf(testPicture(8, 320, 240));
    const QByteArray cut = whole.left(whole.size() / 2);
    const std::optional<QImage> ours = jpegreader::read(cut);
    QVERIFY(ours.has_value());
    const QImage theirs = QImage::fromData(cut).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(ours->size(), theirs.size());
    QCOMPARE(maxDifference(*ours, theirs), 0);
  }

  // Nothing comes back for what the reader leaves to QImageReader or refuses.
  void givesNothingForWhatItCannotRead_data() {
    QTest::addColumn<QByteArray>("encoded");
    const QByteArray whole = jpegOf(testPicture(9, 64, 48));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a jpeg") << QByteArray("GIF89a");
    QTest::newRow("start marker only") << QByteArray("\xff\xd8\xff");
    QTest::newRow("header cut short") << whole.left(100);
    // A frame header claiming 65000 x 65000: far over the allocation limit.
    QByteArray huge = whole;
    // FF C0 starts the baseline frame header: two marker bytes, two of length, one of precision,
    // then height at +5 and width at +7, each with the high byte first. The check below keeps the
    // writes from landing at a wrong place if the marker is not found.
    const int sof = int(huge.indexOf("\xff\xc0"));
    QVERIFY(sof > 0);
    // 0xFDE8 is 65000; at 4 bytes a pixel the picture would take about 16.9 GB.
    huge[sof + 5] = char(0xfd);
    huge[sof + 6] = char(0xe8);
    huge[sof + 7] = char(0xfd);
    huge[sof + 8] = char(0xe8);
    QTest::newRow("over the allocation limit") << huge;
  }
  void givesNothingForWhatItCannotRead() {
    QFETCH(QByteArray, encoded);
    QVERIFY(!jpegreader::read(encoded).has_value());
  }

  // A progressive picture of more than 1,000 scans is refused outright, by
  // every way a picture is decoded: no reader falls back to paying for them.
  void refusesMoreThanAThousandScans_data() {
    QTest::addColumn<int>("scans");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("1,000") << 1000 << true;
    QTest::newRow("1,001") << 1001 << false;
    QTest::newRow("10,000") << 10000 << false;
  }
  void refusesMoreThanAThousandScans() {
    QFETCH(int, scans);
    QFETCH(bool, decodes);
    const QByteArray plain = jpegOf(testPicture(10, 64, 48), progressive());
    // Only the missing scans are added, and the count is checked again below so that the limit is
    // tested exactly at 1,000 and 1,001.
    const QByteArray many = withRepeatedLastScan(plain, scans - scanCount(plain));
    QCOMPARE(scanCount(many), scans);
    const std::optional<QImage> ours = jpegreader::read(many);
    // The optional is filled even for a refused picture; the null image inside it is the refusal,
    // unlike the empty optional for unreadable bytes.
    QVERIFY(ours.has_value());
    QCOMPARE(!ours->isNull(), decodes);
    QCOMPARE(!FrameDecoder::decode(many).isNull(), decodes);
    // 16 x 12 is a quarter of 64 x 48, so decoding to a reduced size has to obey the limit too.
    QCOMPARE(!FrameDecoder::decode(many, QSize(16, 12)).isNull(), decodes);
  }
};

QTEST_GUILESS_MAIN(TestJpegReader)
#include "tst_jpegreader.moc"
