#include <QImage>
#include <QtTest>

#include "rtsp/FrameJpeg.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// A frame of one colour, its planes filled with these samples.
Frame solid(AVPixelFormat format, int width, int height, int y, int cb, int cr) {
  Frame frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
  const int chromaHeight = (height + 1) / 2;
  for (int line = 0; line < height; ++line)
    memset(frame->data[0] + line * frame->linesize[0], y, size_t(width));
  for (int line = 0; line < chromaHeight; ++line) {
    memset(frame->data[1] + line * frame->linesize[1], cb, size_t((width + 1) / 2));
    memset(frame->data[2] + line * frame->linesize[2], cr, size_t((width + 1) / 2));
  }
  return frame;
}

bool near(QRgb pixel, int r, int g, int b) {
  return qAbs(qRed(pixel) - r) <= 6 && qAbs(qGreen(pixel) - g) <= 6 && qAbs(qBlue(pixel) - b) <= 6;
}

}  // namespace

// The history's JPEG of a stream's frame, made from the frame's planes.
class TestFrameJpeg : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void colours_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("cb");
    QTest::addColumn<int>("cr");
    QTest::addColumn<QColor>("colour");
    // Studio range, as H.264 cameras send: 16 is black and 235 white.
    QTest::newRow("black") << int(AV_PIX_FMT_YUV420P) << QSize(64, 48) << 16 << 128 << 128
                           << QColor(0, 0, 0);
    QTest::newRow("white") << int(AV_PIX_FMT_YUV420P) << QSize(64, 48) << 235 << 128 << 128
                           << QColor(255, 255, 255);
    // Sizes that fill no whole block: the padding repeats the edge.
    QTest::newRow("odd size") << int(AV_PIX_FMT_YUV420P) << QSize(17, 9) << 235 << 128 << 128
                              << QColor(255, 255, 255);
    QTest::newRow("one pixel") << int(AV_PIX_FMT_YUV420P) << QSize(1, 1) << 16 << 128 << 128
                               << QColor(0, 0, 0);
    // BT.601 red in studio range.
    QTest::newRow("red") << int(AV_PIX_FMT_YUV420P) << QSize(32, 32) << 81 << 90 << 240
                         << QColor(255, 0, 0);
    // Full range, as a JPEG-style stream says: the samples as they are.
    QTest::newRow("full range") << int(AV_PIX_FMT_YUVJ420P) << QSize(40, 30) << 0 << 128 << 128
                                << QColor(0, 0, 0);
    QTest::newRow("full range grey")
        << int(AV_PIX_FMT_YUVJ420P) << QSize(40, 30) << 128 << 128 << 128 << QColor(128, 128, 128);
  }
  void colours() {
    QFETCH(int, format);
    QFETCH(QSize, size);
    QFETCH(int, y);
    QFETCH(int, cb);
    QFETCH(int, cr);
    QFETCH(QColor, colour);
    const Frame frame = solid(AVPixelFormat(format), size.width(), size.height(), y, cb, cr);
    QVERIFY(frame);
    const QByteArray jpeg = rtsp::frameJpeg(frame.get(), 90);
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    QCOMPARE(decoded.size(), size);
    for (const QPoint at : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1)}) {
      const QRgb pixel = decoded.pixel(at);
      QVERIFY2(near(pixel, colour.red(), colour.green(), colour.blue()),
               qPrintable(QColor(pixel).name()));
    }
  }

  // Other layouts go the long way, through a picture of the whole frame.
  void otherFormatsAreLeftToTheCaller() {
    const Frame frame = solid(AV_PIX_FMT_YUV422P, 16, 16, 128, 128, 128);
    QVERIFY(frame);
    QVERIFY(rtsp::frameJpeg(frame.get(), 90).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestFrameJpeg)
#include "tst_framejpeg.moc"
