/*
 * Checks how search text becomes the list of words to look for: lower-cased, split at punctuation,
 * without repeats or one-letter words, at most eight, and sorted.
 */
#include <QtTest>

#include "server/SearchWords.h"

class TestSearchWords : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void queryWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("lower-cased and sorted") << "Zoo GATE" << QStringList{"gate", "zoo"};
    QTest::newRow("each word once") << "road Road ROAD road" << QStringList{"road"};
    QTest::newRow("short words dropped") << "a b zoo c" << QStringList{"zoo"};
    QTest::newRow("two letters stay") << "ab" << QStringList{"ab"};
    QTest::newRow("only short words") << "a b c" << QStringList{};
    // The limit applies in text order and sorting comes afterwards. Sorted first, w10 would come
    // before w2 and wrongly push out one of the first eight.
    QTest::newRow("at most 8, the first ones")
        << "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10"
        << QStringList{"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8"};
    // Repeats are dropped before counting: nine times aa takes one place, so bb, the tenth word,
    // is still kept.
    QTest::newRow("repeats do not use up the 8")
        << "aa aa aa aa aa aa aa aa aa bb" << QStringList{"aa", "bb"};
    QTest::newRow("punctuation splits")
        << "zoo-gate/penguin" << QStringList{"gate", "penguin", "zoo"};
    QTest::newRow("Windows-1252 letters")
        << QString::fromUtf8("ZÜRICH café")
        << QStringList{QString::fromUtf8("café"), QString::fromUtf8("zürich")};
  }
  void queryWords() {
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(searchwords::queryWords(text), words);
  }

  // A thousand repeats of a word cost what the word alone costs.
  void aThousandRepeatsAreOneWord() {
    QCOMPARE(searchwords::queryWords(QStringList(1000, "road").join(' ')), QStringList{"road"});
  }
};

QTEST_GUILESS_MAIN(TestSearchWords)
#include "tst_searchwords.moc"
