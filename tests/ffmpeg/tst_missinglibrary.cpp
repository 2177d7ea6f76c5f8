// Run with a libavcodec.so.59 on LD_LIBRARY_PATH that is no library at all (tests/CMakeLists.txt),
// as on a system where FFmpeg's package is broken or half removed.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <QTemporaryDir>
#include <QtTest>

#include "record/Exporter.h"
#include "support/PictureFiles.h"

namespace {

QStringList messages;

void capture(QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; }

}  // namespace

class TestMissingLibrary : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    messages.clear();
    qInstallMessageHandler(capture);
  }
  void cleanup() { qInstallMessageHandler(nullptr); }

  void callsWithAnErrorReturnGiveTheError() {
    QCOMPARE(avcodec_find_decoder(AV_CODEC_ID_MJPEG), nullptr);
    QCOMPARE(avcodec_alloc_context3(nullptr), nullptr);
    QCOMPARE(avcodec_open2(nullptr, nullptr, nullptr), AVERROR(ELIBACC));
    QCOMPARE(avcodec_send_packet(nullptr, nullptr), AVERROR(ELIBACC));
    // libavformat needs libavcodec, so it fails with it.
    QCOMPARE(avformat_alloc_context(), nullptr);
    AVFormatContext* context = nullptr;
    QCOMPARE(avformat_open_input(&context, "rtsp://127.0.0.1:1/x", nullptr, nullptr),
             AVERROR(ELIBACC));
    // Releasing what was never made is harmless.
    avformat_close_input(&context);
    AVPacket* packet = nullptr;
    av_packet_free(&packet);

    // libavutil itself loads, and names the error.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    QCOMPARE(av_strerror(AVERROR(ELIBACC), text, sizeof text), 0);
    QCOMPARE(QString::fromLocal8Bit(text), QString::fromLocal8Bit(strerror(ELIBACC)));

    // The log says which library and why, once per library.
    const QStringList codec =
        messages.filter(QStringLiteral("libavcodec.so.59 could not be loaded"));
    QCOMPARE(codec.size(), 1);
    QVERIFY2(codec[0].contains(QStringLiteral("broken-ffmpeg/libavcodec.so.59: ")),
             qPrintable(codec[0]));
    QCOMPARE(messages.filter(QStringLiteral("libavformat.so.59 could not be loaded")).size(), 1);
  }

  void anExportFailsWithAReason() {
    QTemporaryDir dir;
    picturefiles::put(dir.filePath(QStringLiteral("in/000001.jpg")), picturefiles::jpeg(64, 48, 1));
    const QString out = dir.filePath(QStringLiteral("out.mp4"));
    const timelapse::Result result =
        timelapse::exportFolder(dir.filePath(QStringLiteral("in")), out, {});
    QVERIFY(!result.ok());
    QCOMPARE(result.error, timelapse::Error::Encoder);
    QVERIFY(!QFile::exists(out));
  }
};

QTEST_MAIN(TestMissingLibrary)
#include "tst_missinglibrary.moc"
