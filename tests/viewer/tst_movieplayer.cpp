/*
 * Checks which entry numbers the player announces as the history grows, shrinks or is empty. The
 * player asks a callback for the current count, which the tests change between ticks, and most
 * ticks are made by calling the timer's handler directly, so no real time passes. A spy records
 * the entry numbers in order.
 */
#include <QSignalSpy>
#include <QtTest>

#include "viewer/MoviePlayer.h"

class TestMoviePlayer : public QObject {
  Q_OBJECT

  static QList<int> shown(const QSignalSpy& spy) {
    QList<int> out;
    for (const QList<QVariant>& call : spy) out << call.value(0).toInt();
    return out;
  }

 private Q_SLOTS:
  void emptyHistoryPlaysNothing() {
    MoviePlayer player([] { return 0; });
    QSignalSpy spy(&player, &MoviePlayer::showFrame);
    QVERIFY(!player.play(1.0));
    QVERIFY(!player.isPlaying());
    QCOMPARE(spy.count(), 0);
  }

  void delayBecomesTheTimerInterval_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("ms");
    QTest::newRow("fast") << 0.2 << 200;
    QTest::newRow("normal") << 0.5 << 500;
    QTest::newRow("slow") << 1.0 << 1000;
    QTest::newRow("never set") << 0.0 << 0;
  }
  void delayBecomesTheTimerInterval() {
    QFETCH(double, seconds);
    QFETCH(int, ms);
    MoviePlayer player([] { return 2; });
    QVERIFY(player.play(seconds));
    QCOMPARE(player.interval(), ms);
  }

  void loopsAndTakesNewEntriesOnTheNextPass() {
    int count = 3;
    MoviePlayer player([&] { return count; });
    QSignalSpy spy(&player, &MoviePlayer::showFrame);
    QVERIFY(player.play(1.0));
    player.tmrPlay_Timer();
    // play() shows 1 and the first tick 2. The pass keeps the length it began with, so the next
    // ticks give 3 and 1, and entry 4 appears in the second pass.
    count = 4;  // a fetched picture arrives mid-pass
    player.tmrPlay_Timer();
    player.tmrPlay_Timer();
    for (int i = 0; i < 4; ++i) player.tmrPlay_Timer();
    QCOMPARE(shown(spy), (QList<int>{1, 2, 3, 1, 2, 3, 4, 1}));
  }

  void shrinkingHistoryRestartsThePass() {
    int count = 5;
    MoviePlayer player([&] { return count; });
    QSignalSpy spy(&player, &MoviePlayer::showFrame);
    player.play(0.2);
    player.tmrPlay_Timer();
    player.tmrPlay_Timer();
    // Entry 4 is due but two remain, so the tick shows 1. With none left a tick shows nothing, yet
    // the player keeps running and resumes at 1.
    count = 2;
    player.tmrPlay_Timer();
    count = 0;
    player.tmrPlay_Timer();
    count = 1;
    player.tmrPlay_Timer();
    QCOMPARE(shown(spy), (QList<int>{1, 2, 3, 1, 1}));
    QVERIFY(player.isPlaying());
  }

  void runsOnTheTimerUntilStopped() {
    MoviePlayer player([] { return 2; });
    QSignalSpy spy(&player, &MoviePlayer::showFrame);
    player.play(0.0);
    QTRY_VERIFY(spy.count() >= 5);
    player.stop();
    const qsizetype after = spy.count();
    QVERIFY(!player.isPlaying());
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), after);
  }
};

QTEST_GUILESS_MAIN(TestMoviePlayer)
#include "tst_movieplayer.moc"
