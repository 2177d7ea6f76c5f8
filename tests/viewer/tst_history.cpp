/*
 * Checks the viewer's picture history: the keys that hold a picture's address and date, the limit
 * on stored pictures, thumbnails, stepping and deleting. Positions count from 1, and 0 stands for
 * no entry. The tests run without a GUI application, so the history has to manage with QImage
 * alone.
 */
#include <QtTest>

#include "viewer/History.h"
#include "viewer/HistoryKey.h"

namespace {
QImage image() {
  QImage i(16, 12, QImage::Format_RGB32);
  i.fill(Qt::gray);
  return i;
}
}  // namespace

class TestHistory : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void keys() {
    const QString key = historykey::forFetch("h/a.jpg", "Mon, 1 Jan");
    QCOMPARE(historykey::address(key), QString("h/a.jpg"));
    QCOMPARE(historykey::lastModified(key), QString("Mon, 1 Jan"));
    // An opened file has an address that is empty, which hasAddress() must tell apart from an
    // empty key.
    const QString opened = historykey::forOpenedFile();
    QVERIFY(historykey::hasAddress(opened));
    QCOMPARE(historykey::address(opened), QString());
    QVERIFY(!historykey::hasAddress(QString()));
  }

  void capacityDropsOldest() {
    History h;
    for (int i = 0; i < 45; ++i) QVERIFY(!h.addLimited(QByteArray::number(i), image(), ""));
    // The result says whether an old entry was dropped. The first 45 fit; the 46th pushes out "0",
    // so position 1 now holds "1".
    QVERIFY(h.addLimited("new", image(), ""));
    QCOMPARE(h.count(), 45);
    QCOMPARE(h.bytes(1), QByteArray("1"));
    QCOMPARE(h.bytes(45), QByteArray("new"));
    // A movie is not limited, but later additions keep the count where it is.
    for (int i = 0; i < 10; ++i) h.append("frame", image());
    QCOMPARE(h.count(), 55);
    h.addLimited("x", image(), "");
    QCOMPARE(h.count(), 55);
  }

  void entriesKeepBytesAndThumbnail() {
    History h;
    h.append("not decodable", image(), "k");
    QCOMPARE(h.size(1), QSize(16, 12));
    QCOMPARE(h.thumbnail(1).size(), History::kThumbnailSize);
    QVERIFY(h.picture(1).isNull());
    h.append("b", image(), "k");
    // Both entries were given "k", yet their stored keys must differ while still starting with it.
    QVERIFY(h.key(2) != h.key(1));
    QVERIFY(h.key(2).startsWith("k"));
  }

  void lastModifiedOfNewestMatch() {
    History h;
    h.append("1", image(), historykey::forFetch("h/a", "old"));
    h.append("2", image(), historykey::forFetch("h/b", "other"));
    h.append("3", image(), historykey::forFetch("h/a", "new"));
    h.append("4", image(), "h/a");  // no separator: never matches
    QCOMPARE(h.lastModifiedFor("h/a"), QString("new"));
    QCOMPARE(h.lastModifiedFor("H/a"), QString());
  }

  void navigationWraps() {
    History h;
    QCOMPARE(h.back(), 0);
    QCOMPARE(h.forward(), 0);
    for (int i = 0; i < 3; ++i) h.append("x", image());
    // From 1, back wraps to 3, and forward then wraps to 1 before moving on to 2.
    h.setCurrent(1);
    QCOMPARE(h.back(), 3);
    QCOMPARE(h.forward(), 1);
    QCOMPARE(h.forward(), 2);
  }

  void deleting() {
    History h;
    for (int i = 1; i <= 5; ++i) h.append(QByteArray::number(i), image());
    h.setCurrent(3);
    bool removed = false;
    // With "3" gone, "4" moves down into position 3, so the step forward keeps the same number.
    QCOMPARE(h.deleteCurrentAndStep(&removed), 3);
    QVERIFY(removed);
    QCOMPARE(h.bytes(3), QByteArray("4"));
    h.setCurrent(4);
    QCOMPARE(h.deleteCurrentAndStep(), 3);  // the newest: step to the one before
    QVERIFY(h.deleteCurrentOnly());
    // Two entries remain, but this kind of deletion leaves current() at 3.
    QCOMPARE(h.current(), 3);
    h.clear();
    QCOMPARE(h.deleteCurrentAndStep(&removed), 0);
    QVERIFY(!removed);
    QVERIFY(!h.deleteCurrentOnly());
  }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
