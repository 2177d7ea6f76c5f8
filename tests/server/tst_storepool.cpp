#include <QtTest>
#include <atomic>

#include "ServerFixture.h"
#include "server/Metrics.h"
#include "server/StorePool.h"

class TestStorePool : public QObject {
  Q_OBJECT

  static request::Query search(const QString& text) {
    request::Query q;
    q.kind = request::Query::Kind::Search;
    q.text = text;
    return q;
  }

 private Q_SLOTS:
  // With no thread to take them, jobs stay queued: the bound and the sharing
  // show without any timing.
  void theQueueIsBoundedAndSameKeysShareAJob() {
    Metrics metrics;
    StorePool pool({"sqlite:/nonexistent/x.db", "pool", false, false}, 0, 2, metrics);
    int called = 0;
    const auto done = [&](const QByteArray&) { ++called; };
    QVERIFY(pool.submit("a", search("a"), done));
    QVERIFY(pool.submit("a", search("a"), done));  // shares the first
    QVERIFY(pool.submit("b", search("b"), done));
    QCOMPARE(pool.queued(), 2);
    QVERIFY(!pool.submit("c", search("c"), done));  // full
    QVERIFY(pool.submit("b", search("b"), done));   // a queued key still joins
    pool.stop();
    QCOMPARE(called, 0);  // dropped, never answered
    QVERIFY(!pool.submit("d", search("d"), done));
  }

  void everyWaiterGetsTheAnswer() {
    QTemporaryDir dir;
    const QString db = fixture::freshDatabase(dir);
    openStore({db, "make", true, true}).reset();
    Metrics metrics;
    StorePool pool({db, "pool", false, false}, 1, 16, metrics);
    std::atomic<int> answered{0};
    QByteArray first, second;
    QVERIFY(pool.submit("q", search("zoo"), [&](const QByteArray& r) {
      first = r;
      ++answered;
    }));
    QVERIFY(pool.submit("q", search("zoo"), [&](const QByteArray& r) {
      second = r;
      ++answered;
    }));
    QTRY_COMPARE_WITH_TIMEOUT(answered.load(), 2, 10000);
    QVERIFY2(first.startsWith("HTTP/1.0 200") && first.endsWith("No Luck090877"),
             first.constData());
    QCOMPARE(second, first);
  }

  // The bound counts what entries take in memory, not only their bytes:
  // a 64 KiB cache holds far fewer than 1,000 small replies.
  void theReplyCacheCountsEachEntrysCost() {
    StoreReplyCache cache(64 * 1024);
    for (int i = 0; i < 1000; ++i) cache.keep(QString("q:w%1").arg(i), 1, "0123456789");
    QVERIFY(cache.find("q:w0", 1).isEmpty());         // dropped when the cache started again
    QCOMPARE(cache.find("q:w999", 1), "0123456789");  // kept since
    QVERIFY(cache.find("q:w999", 2).isEmpty());       // the data changed
    StoreReplyCache roomy(1024 * 1024);
    for (int i = 0; i < 1000; ++i) roomy.keep(QString("q:w%1").arg(i), 1, "0123456789");
    QCOMPARE(roomy.find("q:w0", 1), "0123456789");
  }

  // The cache's own bound is 32 MiB: a 31 MiB reply is kept, a 32 MiB one is not.
  void theReplyCacheHoldsThirtyTwoMebibytes() {
    StoreReplyCache cache;
    const QByteArray big(31 * 1024 * 1024, 'x');
    cache.keep("c:Big", 1, big);
    QCOMPARE(cache.find("c:Big", 1).size(), big.size());
    cache.keep("c:Bigger", 1, QByteArray(32 * 1024 * 1024, 'x'));
    QVERIFY(cache.find("c:Bigger", 1).isEmpty());
  }

  // A database that cannot be reached gets one connection attempt a second,
  // not one per request.
  void aFailingDatabaseIsNotAskedOverAndOver() {
    Metrics metrics;
    StoreAnswers answers({"sqlite:/nonexistent/x.db", "answers", false, false}, metrics);
    for (int i = 0; i < 50; ++i) QVERIFY(answers.answer(search("zoo")).startsWith("HTTP/1.0 503"));
    QCOMPARE(metrics.storeErrors.load(), 1);
  }
};

QTEST_GUILESS_MAIN(TestStorePool)
#include "tst_storepool.moc"
