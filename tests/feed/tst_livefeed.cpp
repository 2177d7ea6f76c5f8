#include <QTest>

#include "feed/LiveFeed.h"
#include "support/PictureFiles.h"

// A stream nothing watches decodes one part a period, the one the history
// samples; shown again, it decodes every part it can.
class TestLiveFeed : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sampleOnlyDecodesOnePartAPeriod() {
    const QByteArray part = picturefiles::jpeg(64, 48, 1);
    LiveFeed live;
    QList<bool> frames;  // whether each frame was the sample
    connect(&live, &LiveFeed::frame, this,
            [&](const QImage&, const QByteArray&, bool sample, double) { frames.append(sample); });
    live.setSampleOnly(true);
    live.start(60 * 60 * 1000);
    live.part(part, QSize());
    QTRY_COMPARE(frames.size(), 1);
    QCOMPARE(frames.first(), true);  // the period's sample
    for (int i = 0; i < 10; ++i) live.part(part, QSize());
    QCOMPARE(live.framesReceived(), 11);

    // Watched again: parts are decoded as they come. Had the ten been decoded,
    // at least one of them would have come before this one.
    live.setSampleOnly(false);
    live.part(part, QSize());
    QTRY_COMPARE(frames.size(), 2);
    live.part(part, QSize());
    QTRY_COMPARE(frames.size(), 3);
    QCOMPARE(frames, (QList<bool>{true, false, false}));
  }
};

QTEST_GUILESS_MAIN(TestLiveFeed)
#include "tst_livefeed.moc"
