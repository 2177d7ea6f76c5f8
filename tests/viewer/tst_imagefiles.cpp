/*
 * Checks how the viewer turns pictures into files and back: the fixed palette, the GIF encoder
 * that uses it, the JPEG and bitmap encoders, and the choice of format on saving. Many checks read
 * header bytes at fixed offsets, so they pin the file layout itself and not just what a decoder
 * makes of it. Random colours and test pictures come from fixed seeds, which makes a failure
 * repeatable. The tests share one temporary folder, so a name used twice is overwritten.
 */
#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "TestPictures.h"
#include "viewer/GifWriter.h"
#include "viewer/ImageFiles.h"
#include "viewer/RainbowPalette.h"

namespace {

// Squared, so no root is needed, and alpha is ignored. The largest result is 3 * 255 * 255 =
// 195075, which fits easily in an int.
int distance2(QRgb a, QRgb b) {
  const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
  return dr * dr + dg * dg + db * db;
}

// A plain search through the whole palette, used as the yardstick for the faster nearest().
int bestDistance2(QRgb c) {
  int best = INT_MAX;
  for (QRgb p : rainbowpalette::colours()) best = std::min(best, distance2(c, p));
  return best;
}

// Each byte goes through uchar because char may be signed, and a byte of 0x80 or more would then
// spill ones into the high bits. The bytes 2D 01 give 45 + 256 = 301.
quint16 le16(const QByteArray& b, int at) { return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8); }
quint16 be16(const QByteArray& b, qsizetype at) {
  return quint16(uchar(b[at]) << 8 | uchar(b[at + 1]));
}

// The segment after the first FF <marker> in a JPEG, without its length.
QByteArray jpegSegment(const QByteArray& jpeg, uchar marker) {
  // Starts behind the two bytes FF D8. A segment's length counts its own two bytes but not the
  // marker's, so a length of 67 means 65 bytes of content from at + 4, and the next segment starts
  // 69 bytes on. A byte other than FF where a marker belongs ends the walk with an empty result.
  qsizetype at = 2;
  while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
    const uchar m = uchar(jpeg[at + 1]);
    const int length = be16(jpeg, at + 2);
    if (m == marker) return jpeg.mid(at + 4, length - 2);
    if (m == 0xDA) break;  // image data follows
    at += 2 + length;
  }
  return {};
}

}  // namespace

class TestImageFiles : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  QString path(const QString& name) const { return m_dir.filePath(name); }

 private Q_SLOTS:
  void paletteIsFixedAndCoversColourSpace() {
    const auto& p = rainbowpalette::colours();
    // The set drops duplicates, so a size of kSize shows that the palette has no colour twice.
    const QSet<QRgb> distinct(p.begin(), p.end());
    QCOMPARE(distinct.size(), rainbowpalette::kSize);
    for (QRgb c :
         {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)})
      QVERIFY2(distinct.contains(c), qPrintable(QString::number(c, 16)));
    // No colour of the cube is far from the palette (a rainbow lacks only the
    // dull mid-tones).
    QRandomGenerator random(1);
    int worst = 0;
    // generate() fills all 32 bits, but the distance ignores the top byte, so each draw is a
    // random RGB colour. worst is a squared distance, hence the limit of 90 * 90 below.
    for (int i = 0; i < 20000; ++i) worst = std::max(worst, bestDistance2(random.generate()));
    QVERIFY2(worst < 90 * 90, qPrintable(QString::number(worst)));
  }

  void nearestMatchesFullSearch() {
    for (QRgb c : rainbowpalette::colours())
      QCOMPARE(rainbowpalette::colours()[rainbowpalette::nearest(c)], c);
    // Off the palette the table may pick a neighbour of the true nearest colour
    // but never one noticeably further away.
    QRandomGenerator random(2);
    for (int i = 0; i < 20000; ++i) {
      const QRgb c = random.generate();
      const int got = distance2(c, rainbowpalette::colours()[rainbowpalette::nearest(c)]);
      // The allowance of 7 is added to the real distance, since squares cannot simply be added. If
      // the best squared distance is 100, the distance is 10, and a squared result up to 17 * 17 =
      // 289 passes.
      const double slack = std::sqrt(double(bestDistance2(c))) + 7.0;
      QVERIFY2(got <= slack * slack, qPrintable(QString::number(c, 16)));
    }
  }

  // Qt Test runs the function of the same name without _data once for each row. The width of 301
  // needs both bytes of the size field, and the other rows start from formats that must be
  // converted first.
  void gifHasFixedPaletteAndOwnSize_data() {
    QTest::addColumn<QImage>("picture");
    QTest::newRow("many colours") << testPicture(3, 301, 97);
    QImage grey(5, 7, QImage::Format_Grayscale8);
    grey.fill(128);
    QTest::newRow("8-bit grey") << grey;
    QImage alpha(1, 1, QImage::Format_ARGB32);
    alpha.fill(qRgba(10, 200, 30, 40));
    QTest::newRow("one pixel with alpha") << alpha;
  }
  void gifHasFixedPaletteAndOwnSize() {
    QFETCH(QImage, picture);
    const QByteArray gif = gifwriter::encode(picture);
    QVERIFY(gif.startsWith("GIF87a") || gif.startsWith("GIF89a"));
    QCOMPARE(int(le16(gif, 6)), picture.width());
    QCOMPARE(int(le16(gif, 8)), picture.height());
    // The mask passes over bits 3 to 6, colour resolution and sort flag, which may take any value
    // here.
    QCOMPARE(uchar(gif[10]) & 0x87, 0x87);  // global table of 2^(7+1) entries
    // The colour table starts at byte 13, after 6 bytes of signature and 7 of screen descriptor.
    // At three bytes a colour, entry 2 is read from bytes 19, 20 and 21.
    for (int i = 0; i < rainbowpalette::kSize; ++i) {
      const QRgb c = rainbowpalette::colours()[i];
      QCOMPARE(qRgb(uchar(gif[13 + 3 * i]), uchar(gif[14 + 3 * i]), uchar(gif[15 + 3 * i])), c);
    }
    // Each pixel reads back as the palette colour nearest to the original.
    const QImage back = QImage::fromData(gif, "GIF").convertToFormat(QImage::Format_RGB32);
    // RGB32 drops the alpha without blending, so the pixel with alpha 40 is judged by its plain
    // 10, 200, 30.
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(back.size(), picture.size());
    for (int y = 0; y < back.height(); ++y)
      for (int x = 0; x < back.width(); ++x)
        QCOMPARE(back.pixel(x, y),
                 rainbowpalette::colours()[rainbowpalette::nearest(source.pixel(x, y))]);
  }

  void gifRejectsWhatItCannotHold() {
    QVERIFY(gifwriter::encode(QImage()).isEmpty());
    // GIF stores the width in 16 bits, at most 65535. A width of 70000 must be refused; cut to 16
    // bits it would read as 4464.
    QVERIFY(gifwriter::encode(QImage(70000, 1, QImage::Format_RGB32)).isEmpty());
  }

  void jpegIsBaselineColourQuality75() {
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(90);
    for (const QImage& picture : {testPicture(1, 123, 45), grey}) {
      const QByteArray jpeg = imagefiles::encodeJpeg(picture);
      QVERIFY(jpeg.startsWith("\xFF\xD8"));
      const QByteArray sof = jpegSegment(jpeg, 0xC0);  // baseline DCT
      QVERIFY(!sof.isEmpty());
      // Marker C2 would announce a progressive picture.
      QVERIFY(jpegSegment(jpeg, 0xC2).isEmpty());
      // The frame header holds the sample precision in byte 0, then the height, the width and the
      // number of components. Height comes before width here, the reverse of GIF and BMP.
      QCOMPARE(int(be16(sof, 1)), picture.height());
      QCOMPARE(int(be16(sof, 3)), picture.width());
      QCOMPARE(int(uchar(sof[5])), 3);  // 24-bit colour even from a grey picture
      // The IJG luminance table scaled to quality 75, in zigzag order.
      static const int luminance[64] = {
          16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
          14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
          18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
          49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
      static const int zigzag[64] = {
          0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
          41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
          30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
      const QByteArray dqt = jpegSegment(jpeg, 0xDB);
      QVERIFY(dqt.size() >= 65);
      // This byte combines the precision and the table number: 0 means 8-bit values for table 0.
      // The 64 values follow it, which is why at least 65 bytes are needed; further tables may
      // share the segment.
      QCOMPARE(int(uchar(dqt[0])), 0);
      // Quality 75 gives a scale of 200 - 2 * 75 = 50 percent, rounded. The file stores its values
      // in zigzag order, and zigzag[i] finds the matching place in the row-ordered table. For i =
      // 0 that is (16 * 50 + 50) / 100 = 8; for i = 2 it is place 8, value 12, which gives 6.
      for (int i = 0; i < 64; ++i)
        QCOMPARE(int(uchar(dqt[1 + i])),
                 std::clamp((luminance[zigzag[i]] * 50 + 50) / 100, 1, 255));
    }
    QVERIFY(imagefiles::encodeJpeg(QImage()).isEmpty());
  }

  // The type is compared exactly: of these rows only the lower-case "jpg" gives a JPEG, and the
  // rest fall back to GIF, even the empty one.
  void saveCompressedChoosesByType_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("signature");
    QTest::newRow("jpg") << "jpg" << QByteArray("\xFF\xD8");
    QTest::newRow("gif") << "gif" << QByteArray("GIF8");
    QTest::newRow("JPG is not jpg") << "JPG" << QByteArray("GIF8");
    QTest::newRow("other") << "png" << QByteArray("GIF8");
    QTest::newRow("empty") << "" << QByteArray("GIF8");
  }
  void saveCompressedChoosesByType() {
    QFETCH(QString, type);
    QFETCH(QByteArray, signature);
    const QString file = path(QStringLiteral("out.") + type);
    imagefiles::writeFile(file, QByteArray(100000, 'x'));  // replaced, not appended to
    QVERIFY(imagefiles::SaveCompressed(file, testPicture(2), type));
    const QByteArray bytes = readAll(file);
    QVERIFY(bytes.startsWith(signature));
    QCOMPARE(imagefiles::decode(bytes).size(), testPicture(2).size());
  }

  // The picture's own bytes are written when the name asks for their format.
  void saveByNameKeepsTheOriginalOfItsFormat_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<bool>("unchanged");
    const QByteArray jpeg = imagefiles::encodeJpeg(testPicture(2));
    const QByteArray gif = gifwriter::encode(testPicture(2));
    // The last column says whether the file must equal the original byte for byte. Unlike in
    // SaveCompressed, capitals in the extension make no difference here.
    QTest::newRow("jpeg as jpg") << "a.jpg" << jpeg << true;
    QTest::newRow("jpeg as JPG") << "a.JPG" << jpeg << true;
    QTest::newRow("gif as gif") << "a.gif" << gif << true;
    QTest::newRow("jpeg as gif") << "a.gif" << jpeg << false;
    QTest::newRow("jpeg as bmp") << "a.bmp" << jpeg << false;
    QTest::newRow("no original") << "a.jpg" << QByteArray() << false;
  }
  void saveByNameKeepsTheOriginalOfItsFormat() {
    QFETCH(QString, name);
    QFETCH(QByteArray, original);
    QFETCH(bool, unchanged);
    QVERIFY(imagefiles::saveByName(path(name), testPicture(2), original));
    const QByteArray bytes = readAll(path(name));
    // Compares in both directions: where the formats differ or there is no original, the file must
    // hold newly encoded bytes.
    QCOMPARE(bytes == original, unchanged);
    QCOMPARE(imagefiles::decode(bytes).size(), testPicture(2).size());
  }

  void formatAndProposedName() {
    QCOMPARE(imagefiles::formatOf(imagefiles::encodeJpeg(testPicture(1))), QStringLiteral("jpg"));
    // This text is no complete GIF, so the format has to be told from the first bytes alone. A PNG
    // start gives an empty name.
    QCOMPARE(imagefiles::formatOf("GIF89a..."), QStringLiteral("gif"));
    QCOMPARE(imagefiles::formatOf(imagefiles::encodeBitmap(testPicture(1))), QStringLiteral("bmp"));
    QCOMPARE(imagefiles::formatOf("\x89PNG\r\n"), QString());
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 2));
    QCOMPARE(imagefiles::proposedName("Big Ben", when, "jpg"),
             QStringLiteral("Big Ben 2026-03-07 09-05-02.jpg"));
    // The slash, the colon and the question mark each become an underscore, while an empty title
    // below is replaced by a fixed name.
    QCOMPARE(imagefiles::proposedName("a/b:c?", when, "gif"),
             QStringLiteral("a_b_c_ 2026-03-07 09-05-02.gif"));
    QCOMPARE(imagefiles::proposedName("", when, "bmp"),
             QStringLiteral("Ovisto 2026-03-07 09-05-02.bmp"));
  }

  void saveCompressedFailsQuietly() {
    QVERIFY(!imagefiles::SaveCompressed(path("none.gif"), QImage(), "gif"));
    // A picture that cannot be encoded must not leave an empty file behind.
    QVERIFY(!QFile::exists(path("none.gif")));
    // Missing folders are not created on the way, so the save fails.
    QVERIFY(!imagefiles::SaveCompressed(path("no/such/dir.jpg"), testPicture(1), "jpg"));
  }

  void bitmapIs24BitWhateverTheName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QImage>("picture");
    QTest::newRow("bmp") << "a.bmp" << testPicture(4, 33, 17);
    QTest::newRow("png name") << "a.png" << testPicture(5, 8, 8);
    QImage alpha(6, 4, QImage::Format_ARGB32);
    alpha.fill(qRgba(1, 2, 3, 4));
    QTest::newRow("alpha picture, jpeg name") << "a.jpeg" << alpha;
    QImage indexed(6, 4, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(9, 9, 9)});
    indexed.fill(0);
    QTest::newRow("indexed") << "i.bmp" << indexed;
  }
  void bitmapIs24BitWhateverTheName() {
    QFETCH(QString, name);
    QFETCH(QImage, picture);
    QVERIFY(imagefiles::saveBitmap(path(name), picture));
    const QByteArray bmp = readAll(path(name));
    QVERIFY(bmp.startsWith("BM"));
    // BMP keeps its numbers little-endian: width at 18, height at 22, bits per pixel at 28. Width
    // and height are four bytes each, but the low two are enough for pictures this small.
    QCOMPARE(int(le16(bmp, 18)), picture.width());
    QCOMPARE(int(le16(bmp, 22)), picture.height());
    QCOMPARE(int(le16(bmp, 28)), 24);
    // A bitmap loses nothing, so the pixels must match exactly once both sides are in RGB32 and
    // any alpha is gone.
    QCOMPARE(imagefiles::open(path(name)).convertToFormat(QImage::Format_RGB32),
             picture.convertToFormat(QImage::Format_RGB32));
  }

  // Just the last three characters decide, in either case. "c.jpeg" ends in "peg" and so becomes a
  // bitmap, while "ejpg" becomes a JPEG without having a dot.
  void saveByNameLooksAtTheLastThreeCharacters_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("signature");
    QTest::newRow("upper-case JPG") << "a.JPG" << QByteArray("\xFF\xD8");
    QTest::newRow("gif") << "b.Gif" << QByteArray("GIF8");
    QTest::newRow("jpeg gets a bitmap") << "c.jpeg" << QByteArray("BM");
    QTest::newRow("png gets a bitmap") << "d.png" << QByteArray("BM");
    QTest::newRow("no dot, ends in jpg") << "ejpg" << QByteArray("\xFF\xD8");
  }
  void saveByNameLooksAtTheLastThreeCharacters() {
    QFETCH(QString, name);
    QFETCH(QByteArray, signature);
    QVERIFY(imagefiles::saveByName(path(name), testPicture(3)));
    QVERIFY(readAll(path(name)).startsWith(signature));
  }

  void bitmapToUnwritablePathFails() {
    QVERIFY(!imagefiles::saveBitmap(path("no/such/dir.bmp"), testPicture(1)));
    QVERIFY(!imagefiles::saveBitmap(path("null.bmp"), QImage()));
  }

  void opensPicturesByContent_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opens");
    const QImage picture = testPicture(6, 20, 10);
    // Qt writes this bitmap directly, so opening is also tried on a file that imagefiles did not
    // encode.
    QByteArray bmp;
    QBuffer b(&bmp);
    b.open(QIODevice::WriteOnly);
    picture.save(&b, "BMP");
    QTest::newRow("bmp") << bmp << true;
    QTest::newRow("gif") << gifwriter::encode(picture) << true;
    QTest::newRow("jpeg") << imagefiles::encodeJpeg(picture) << true;
    QTest::newRow("text") << QByteArray("not a picture") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // Twenty bytes start like a JPEG but stop long before the image data; the result must be a
    // null picture, not a partly filled one.
    QTest::newRow("truncated jpeg header") << imagefiles::encodeJpeg(picture).left(20) << false;
  }
  void opensPicturesByContent() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opens);
    // The name's extension is no hint: every file is called .gif here.
    const QString file = path(QStringLiteral("in.gif"));
    QVERIFY(imagefiles::writeFile(file, bytes));
    // open() and decode() must agree on the same bytes, whether they come from disk or from
    // memory.
    QCOMPARE(!imagefiles::open(file).isNull(), opens);
    QCOMPARE(!imagefiles::decode(bytes).isNull(), opens);
    if (opens) QCOMPARE(imagefiles::open(file).size(), QSize(20, 10));
  }

  void openMissingFileGivesNothing() { QVERIFY(imagefiles::open(path("missing.jpg")).isNull()); }
};

// QImage and its file formats need no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestImageFiles)
#include "tst_imagefiles.moc"
