/*
 * Runs the directory store against a real database, SQLite or PostgreSQL as the fixture decides.
 * Before each test, and each data row, init() builds a fresh database and imports kCams, so tests
 * can count from a known state and leave nothing behind. The tests follow a cam from import or
 * submission through approval, search and removal, with its picture and the version number that
 * signals a change. Others write to the database directly, to imitate an old or a too new schema,
 * and then open it through the store.
 */
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include "ServerFixture.h"
#include "server/DirectoryStore.h"
#include "server/Migrations.h"
#include "server/SearchWords.h"
#include "server/Thumbnail.h"

namespace {

// Imports the cams in order and returns the result.
ImportResult importAll(DirectoryStore& store, const CamRecords& cams) {
  qsizetype i = 0;
  // The store pulls one cam per call. The position i is captured by reference so that it moves on
  // between calls, and returning false ends the import.
  return store.import([&](CamRecord& c) {
    if (i >= cams.size()) return false;
    c = cams[i++];
    return true;
  });
}

QStringList names(const CamRecords& cams) {
  QStringList out;
  for (const CamRecord& c : cams) out += c.name;
  return out;
}

// The order matters: the last cam is the newest, so expected results list these names from the
// bottom up. The records also differ on purpose, with a port, a missing scheme and an extra header
// after \x01. That literal is split because the C of Cookie is a hex digit and would otherwise
// become part of the escape.
const CamRecords kCams = {
    {"Animals", "Zoo Gate", "http://zoo.example/gate.jpg"},
    {"Cities", QString::fromUtf8("Zürich Bellevue"), "http://cams.zh.example:8080/bellevue.jpg"},
    {"Animals", "Penguin Pool", "http://zoo.example/penguins.jpg"},
    {"Traffic", "A1 Bridge",
     "https://traffic.example/a1.jpg\x01"
     "Cookie: k=v"},
    {"Sights", "Big Ben", "cams.example/ben.jpg"},
};

}  // namespace

class TestStore : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QString url;
  // Reset explicitly wherever a test must close the database before opening or deleting it.
  std::unique_ptr<DirectoryStore> store;

  // Each call passes a name of its own, since two stores can be open at once. Passing false for
  // migrate opens the database without bringing its schema up to date.
  std::unique_ptr<DirectoryStore> open(const QString& name, bool migrate = true) {
    return openStore({url, name, true, migrate});
  }

 private Q_SLOTS:
  void init() {
    QVERIFY(dir.isValid());
    // The temporary directory lives as long as the test object, so the SQLite file of the previous
    // test has to go first.
    QFile::remove(dir.filePath("directory.db"));
    url = fixture::freshDatabase(dir);
    store = open("test");
    // Every cam must be added, because later tests use kCams.size() as their starting count.
    QCOMPARE(importAll(*store, kCams).added, kCams.size());
  }
  // Closes the database before the next init() deletes its file; this also runs after a failed
  // test.
  void cleanup() { store.reset(); }

  void categoriesAndNewestListTheLatestApprovalFirst() {
    QCOMPARE(names(store->category("Animals", 1000)), QStringList({"Penguin Pool", "Zoo Gate"}));
    QCOMPARE(names(store->category("Animals", 1)), QStringList({"Penguin Pool"}));
    QCOMPARE(store->category("Cars", 1000), CamRecords());
    // Category names match by exact case, unlike search words.
    QCOMPARE(store->category("animals", 1000), CamRecords());
    QCOMPARE(names(store->newest(2)), QStringList({"Big Ben", "A1 Bridge"}));
    QCOMPARE(store->newest(1000).last(), kCams.first());
  }

  void search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("name word") << "penguin" << QStringList{"Penguin Pool"};
    QTest::newRow("any case") << "BIG" << QStringList{"Big Ben"};
    QTest::newRow("category") << "animals" << QStringList{"Penguin Pool", "Zoo Gate"};
    QTest::newRow("host part") << "zoo" << QStringList{"Penguin Pool", "Zoo Gate"};
    // The host is split into cams, zh and example, and all three must match. Big Ben on
    // cams.example has no zh, so it is left out.
    QTest::newRow("whole host") << "cams.zh.example" << QStringList{"Zürich Bellevue"};
    QTest::newRow("Windows-1252 word")
        << QString::fromUtf8("zürich") << QStringList{"Zürich Bellevue"};
    // Penguin Pool has zoo from its host but not gate, so only one cam holds both words.
    QTest::newRow("every word must match") << "zoo gate" << QStringList{"Zoo Gate"};
    QTest::newRow("words across fields") << "traffic bridge" << QStringList{"A1 Bridge"};
    QTest::newRow("digits") << "a1" << QStringList{"A1 Bridge"};
    QTest::newRow("no match") << "volcano" << QStringList{};
    QTest::newRow("one word missing") << "zoo volcano" << QStringList{};
    // The word occurs only in a path. The name Penguin Pool does not match either, since penguin
    // is a different word from penguins.
    QTest::newRow("path is not searched") << "penguins" << QStringList{};
    QTest::newRow("extra header is not searched") << "cookie" << QStringList{};
    QTest::newRow("port is not searched") << "8080" << QStringList{};
    // The operators count as ordinary words or are dropped as punctuation. No cam holds both zoo
    // and big, so nothing is found.
    QTest::newRow("query syntax is plain text") << "zoo OR \"big\" NOT * ' & |" << QStringList{};
    QTest::newRow("SQL is plain text") << "'; DROP TABLE cams; --" << QStringList{};
  }
  void search() {
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QCOMPARE(names(store->search(searchwords::split(text), 1000)), found);
    // Shows that no search text, the SQL row included, removed a cam.
    QCOMPARE(store->newest(1000).size(), kCams.size());
  }

  void searchStopsAtTheLimitNewestFirst() {
    CamRecords many;
    for (int i = 0; i < 30; ++i)
      many.append(
          {"General", QString("Lake %1").arg(i), QString("http://lake.example/%1.jpg").arg(i)});
    importAll(*store, many);
    QCOMPARE(names(store->search({"lake"}, 3)), QStringList({"Lake 29", "Lake 28", "Lake 27"}));
  }

  // Enough cams that a search must look past the newest tens of thousands:
  // the replies are the newest matches whether a word is in every cam, in
  // some, only in the oldest, or never together with another.
  void searchManyCams() {
    constexpr int kMany = 40000;
    CamRecords many;
    // Plants words at fixed intervals so that the matches can be worked out from the index alone.
    // Multiples of 10 are even, so each cam with tenth also has red, while red and blue never
    // meet.
    for (int i = 0; i < kMany; ++i) {
      QString name = QString("Cam%1 every").arg(i);
      if (i % 10 == 0) name += " tenth";
      if (i % 20 == 0) name += " twentieth";
      if (i % 97 == 0) name += " sparse";
      if (i < 50) name += " old";
      name += i % 2 == 0 ? " red" : " blue";
      many.append({"General", name, QString("http://many.example/%1.jpg").arg(i)});
    }
    QCOMPARE(importAll(*store, many).added, kMany);
    const struct {
      const char* text;
      // The expected matches are described by a rule instead of a list. For example, sparse with
      // 97 matches 413 of the 40000 cams, fewer than the limit of 1000, while tenth matches 4000
      // and is cut off.
      int every;  // cam i matches when i % every == 0; 0 for none
      int below;  // and i < below
    } cases[] = {
        {"every", 1, kMany},      {"tenth", 10, kMany},         {"red tenth", 10, kMany},
        {"twentieth", 20, kMany}, {"sparse", 97, kMany},        {"old", 1, 50},
        {"red blue", 0, 0},       {"red twentieth", 20, kMany},
    };
    for (const auto& c : cases) {
      QStringList expected;
      // Walks from the newest cam down and stops at 1000, as the search does. The test for every >
      // 0 ends the loop before the remainder below could divide by zero.
      for (int i = kMany - 1; i >= 0 && c.every > 0 && expected.size() < 1000; --i)
        if (i % c.every == 0 && i < c.below) expected += many[i].name;
      const QStringList found = names(store->search(searchwords::split(c.text), 1000));
      // The search text is the failure message, because the cases are not separate data rows.
      QVERIFY2(found == expected, c.text);
    }
    // The store still answers its ordinary queries in order afterwards.
    QCOMPARE(names(store->category("General", 2)),
             QStringList({many[kMany - 1].name, many[kMany - 2].name}));
  }

  void importCountsDuplicatesAndSkipsWhatRepliesCannotCarry() {
    const qint64 before = store->publishedVersion();
    // Six cams go in: New is added, kCams[0] is a duplicate of the list and Twice a duplicate
    // within the same import. The line break, the closing HTML tag and the empty address are
    // skipped.
    const ImportResult r =
        importAll(*store, {kCams[0],
                           {"General", "New", "http://new.example/a.jpg"},
                           {"General", "Broken\r\nName", "http://x.example/b.jpg"},
                           {"General", "Ends </HTML> early", "http://x.example/c.jpg"},
                           {"General", "No address", ""},
                           {"General", "Twice", "http://new.example/a.jpg"}});
    QCOMPARE(r.added, 1);
    QCOMPARE(r.duplicates, 2);
    QCOMPARE(r.skipped, 3);
    // The version must rise whenever the published list changes.
    QVERIFY(store->publishedVersion() > before);
    QCOMPARE(store->stats().published, kCams.size() + 1);
  }

  // Imports go in many cams per statement; duplicates inside one and across
  // statements are counted alike.
  void largeImportsCountEveryCam() {
    CamRecords many;
    // Each third cam repeats the address of the one before it, so 450 cams give 300 new ones and
    // 150 duplicates. The known cam added below makes it 151.
    for (int i = 0; i < 450; ++i)
      many.append({"General", QString("Lake %1").arg(i),
                   QString("http://lake.example/%1.jpg").arg(i % 3 == 2 ? i - 1 : i)});
    many.append(kCams[1]);
    many.append({"General", "Bad\nName", "http://lake.example/bad.jpg"});
    const ImportResult r = importAll(*store, many);
    QCOMPARE(r.added, 300);
    QCOMPARE(r.duplicates, 151);
    QCOMPARE(r.skipped, 1);
    // 449 leaves remainder 2 when divided by 3, so it is a duplicate and 448 is the last cam
    // really added.
    QCOMPARE(store->newest(1).value(0).name, QString("Lake 448"));
    QCOMPARE(names(store->search({"lake", "447"}, 10)), QStringList{"Lake 447"});
    QCOMPARE(store->stats().published, kCams.size() + 300);
  }

  void submissionsWaitForApproval() {
    // The 0 only fills the id field. The store assigns the real id, which the test reads back from
    // pending().
    const PendingCam p{0, {"General", "Lake", "http://lake.example/a.jpg"}, "192.0.2.1", 1000};
    QVERIFY(!store->isKnown(p.cam.url));
    QVERIFY(store->addPending(p));
    QVERIFY(store->isKnown(p.cam.url));
    // An address is refused while it is waiting, and in the next line because it is already
    // published.
    QVERIFY(!store->addPending(p));
    QVERIFY(!store->addPending({0, kCams[0], "192.0.2.1", 1000}));
    // A waiting cam is known but must not turn up in searches before its approval.
    QCOMPARE(store->search({"lake"}, 1000), CamRecords());

    const QList<PendingCam> waiting = store->pending();
    QCOMPARE(waiting.size(), 1);
    QCOMPARE(waiting[0].cam, p.cam);
    QCOMPARE(waiting[0].address, p.address);
    QCOMPARE(waiting[0].submittedAt, p.submittedAt);

    const qint64 before = store->publishedVersion();
    QCOMPARE(store->approve(waiting[0].id), DirectoryStore::Outcome::Done);
    QVERIFY(store->publishedVersion() > before);
    QCOMPARE(store->newest(1).value(0), p.cam);
    QCOMPARE(store->pending(), QList<PendingCam>());
    // Approval took the entry off the queue, so the same id no longer exists.
    QCOMPARE(store->approve(waiting[0].id), DirectoryStore::Outcome::NoSuchId);
  }

  void approvingWhatAnImportListedMeanwhileTakesItOffTheQueue() {
    const CamRecord cam{"General", "Lake", "http://lake.example/a.jpg"};
    QVERIFY(store->addPending({0, cam, "192.0.2.1", 1000}));
    const qint64 id = store->pending().value(0).id;
    // An import does not look at the queue.
    QCOMPARE(importAll(*store, {cam}).added, 1);
    // The queue entry goes although nothing new is published. Otherwise it would stay waiting for
    // an approval that can never succeed.
    QCOMPARE(store->approve(id), DirectoryStore::Outcome::AlreadyListed);
    QCOMPARE(store->pending().size(), 0);
    QCOMPARE(store->stats().published, kCams.size() + 1);
  }

  void rejectAndRemove() {
    QVERIFY(store->addPending({0, {"General", "L", "http://l.example/a.jpg"}, "192.0.2.1", 1}));
    const qint64 id = store->pending().value(0).id;
    QVERIFY(store->reject(id));
    QVERIFY(!store->reject(id));
    // Rejecting also forgets the address, unlike approving, after which it stays known.
    QVERIFY(!store->isKnown("http://l.example/a.jpg"));

    const qint64 before = store->publishedVersion();
    QVERIFY(store->remove("http://zoo.example/gate.jpg"));
    QVERIFY(!store->remove("http://zoo.example/gate.jpg"));
    QVERIFY(store->publishedVersion() > before);
    QCOMPARE(names(store->category("Animals", 1000)), QStringList({"Penguin Pool"}));
    // Removal has to clear the word index as well as the list.
    QCOMPARE(store->search({"gate"}, 1000), CamRecords());
  }

  // Kept by the URL's key: a pending cam's picture stays when it is
  // approved, and goes when it is rejected or removed.
  void thumbnailsFollowTheirCam() {
    const QByteArray jpeg("\xFF\xD8\xFF\x00binary\x00\xFF\xD9", 13);
    QVERIFY(store->addPending({0, {"Science", "Lab", "lab.example/a.jpg"}, "x", 1}));
    QVERIFY(store->addPending({0, {"Science", "Shed", "shed.example/a.jpg"}, "x", 1}));
    store->putThumbnail("lab.example/a.jpg", "old");
    store->putThumbnail("HTTP://LAB.example:80/a.jpg", jpeg);  // the same cam: replaced
    store->putThumbnail("shed.example/a.jpg", jpeg);
    // An id comes from the normalised address, so the spelling with the scheme finds the picture
    // stored without it.
    const QString lab = thumbnail::idOf("http://lab.example/a.jpg");
    const QString shed = thumbnail::idOf("shed.example/a.jpg");
    QCOMPARE(store->thumbnail(lab), jpeg);
    // Only ids that have a picture come back, so the third one is missing from the set.
    QCOMPARE(store->thumbnails({lab, shed, thumbnail::idOf("none.example/a.jpg")}),
             QSet<QString>({lab, shed}));
    QCOMPARE(store->thumbnails({}), QSet<QString>());

    // The queue lists the earlier submission first: lab is entry 0 and is approved, shed is entry
    // 1 and is rejected.
    const QList<PendingCam> waiting = store->pending();
    QCOMPARE(store->approve(waiting.value(0).id), DirectoryStore::Outcome::Done);
    QVERIFY(store->reject(waiting.value(1).id));
    QCOMPARE(store->thumbnail(lab), jpeg);
    QCOMPARE(store->thumbnail(shed), QByteArray());
    QVERIFY(store->remove("lab.example/a.jpg"));
    QCOMPARE(store->thumbnail(lab), QByteArray());
  }

  void attemptsAreCountedPerAddressWithinTheHour() {
    store->recordAttempt("192.0.2.1", 10000);
    store->recordAttempt("192.0.2.1", 12000);
    store->recordAttempt("192.0.2.2", 12000);
    // Both attempts, at 10000 and 12000, are later than 9000. From 11000 on only the second
    // counts, and the other address's attempt is never included.
    QCOMPARE(store->attemptsSince("192.0.2.1", 9000), 2);
    QCOMPARE(store->attemptsSince("192.0.2.1", 11000), 1);
    QCOMPARE(store->attemptsSince("192.0.2.3", 0), 0);
  }

  void everyPublishedCamComesOutOldestFirst() {
    CamRecords all;
    store->forEachPublished([&](const CamRecord& c) { all.append(c); });
    // The order is that of the import, the reverse of newest().
    QCOMPARE(all, kCams);
    const StoreStats s = store->stats();
    QCOMPARE(s.published, kCams.size());
    QCOMPARE(s.pending, 0);
    // Goes up with each new migration; the tests that reopen and upgrade a database expect the
    // same number.
    QCOMPARE(s.schemaVersion, 4);
    QCOMPARE(s.categories.value(0), qMakePair(QString("Animals"), qint64(2)));
  }

  void reopeningKeepsTheDataAndASecondConnectionSeesIt() {
    // Closes the first connection beforehand. Assigning alone would open the new store while the
    // old one was still open.
    store.reset();
    store = open("again");
    // Opened while the other store is still in use and without migrating, so it relies on the
    // schema already being in place.
    auto reader = open("reader", false);
    QCOMPARE(reader->newest(1000).size(), kCams.size());
    QCOMPARE(store->stats().schemaVersion, 4);
  }

  void aNewerSchemaIsRefused() {
    auto other = open("raw");
    other.reset();
    {
      // For PostgreSQL no database name is set here, so the connection uses the client library's
      // defaults. SQLite needs the path of the file. The braces destroy the handle and the query
      // before removeDatabase(), which warns about a connection that is still in use.
      QSqlDatabase db = fixture::onPostgresql() ? QSqlDatabase::addDatabase("QPSQL", "poke")
                                                : QSqlDatabase::addDatabase("QSQLITE", "poke");
      if (!fixture::onPostgresql()) db.setDatabaseName(dir.filePath("directory.db"));
      QVERIFY(db.open());
      QSqlQuery q(db);
      // Version 99 is far above what the store knows, as if a later program had upgraded this
      // database.
      QVERIFY(q.exec("INSERT INTO schema_migrations (version, applied_at) VALUES (99, 0)"));
    }
    QSqlDatabase::removeDatabase("poke");
    try {
      open("newer");
      // Reached only if open() did not throw.
      QFAIL("opened a newer schema");
    } catch (const StoreError& e) {
      QVERIFY2(e.message().contains("newer"), qPrintable(e.message()));
    }
  }

  // One cam however its address is spelled; the sender's spelling is kept.
  void duplicatesAreFoundByTheNormalisedUrl() {
    QVERIFY(store->isKnown("HTTP://ZOO.example:80/gate.jpg"));
    QVERIFY(store->isKnown("zoo.example/gate.jpg"));
    QVERIFY(!store->isKnown("http://zoo.example/Gate.jpg"));
    const ImportResult again = importAll(*store, {{"Animals", "Gate", "zoo.example/gate.jpg"}});
    QCOMPARE(again.added, 0);
    QCOMPARE(again.duplicates, 1);
    QVERIFY(store->addPending({0, {"Sights", "Plain", "plain.example/a.jpg"}, "x", 1}));
    QVERIFY(!store->addPending({0, {"Sights", "Plain", "http://PLAIN.example/a.jpg"}, "x", 1}));
    QCOMPARE(store->pending().value(0).cam.url, QString("plain.example/a.jpg"));
    QVERIFY(store->remove("HTTP://zoo.example/gate.jpg"));
    QVERIFY(!store->isKnown("http://zoo.example/gate.jpg"));
  }

  // Rows from before the URL keys get keys; two spellings of one cam both
  // stay listed.
  void aDatabaseOfTheFirstSchemaIsUpgraded() {
    store.reset();
    QFile::remove(dir.filePath("directory.db"));
    url = fixture::freshDatabase(dir);
    {
      QSqlDatabase db = fixture::onPostgresql() ? QSqlDatabase::addDatabase("QPSQL", "first")
                                                : QSqlDatabase::addDatabase("QSQLITE", "first");
      if (!fixture::onPostgresql()) db.setDatabaseName(dir.filePath("directory.db"));
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(
          q.exec("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, "
                 "applied_at BIGINT NOT NULL)"));
      // Only the first step is run and recorded as version 1, so opening the store has to apply
      // the later ones to rows that already exist.
      const auto steps = fixture::onPostgresql() ? migrations::postgresql() : migrations::sqlite();
      for (const QString& sql : steps.first().statements) QVERIFY2(q.exec(sql), qPrintable(sql));
      QVERIFY(q.exec("INSERT INTO schema_migrations VALUES (1, 0)"));
      // The two addresses differ as text but normalise to the same key, so the upgrade meets a
      // duplicate that could not be entered today.
      QVERIFY(
          q.exec("INSERT INTO cams (category, name, url, words, approved_at) VALUES "
                 "('Animals', 'One', 'host/a.jpg', 'one', 1), "
                 "('Animals', 'Two', 'http://HOST/a.jpg', 'two', 2)"));
      // SQLite's word index is filled by the program, as an import does.
      if (!fixture::onPostgresql())
        QVERIFY(q.exec("INSERT INTO cams_fts (rowid, words) SELECT seq, words FROM cams"));
    }
    QSqlDatabase::removeDatabase("first");
    store = open("upgraded");
    QCOMPARE(store->stats().schemaVersion, 4);
    QCOMPARE(names(store->category("Animals", 10)), QStringList({"Two", "One"}));
    QVERIFY(store->isKnown("http://host/a.jpg"));
    // One call removes one row: One goes, and Two stays listed although its address has the same
    // key.
    QVERIFY(store->remove("http://host/a.jpg"));
    QCOMPARE(names(store->category("Animals", 10)), QStringList({"Two"}));
  }

  void refusedSubmissionsAreKept() {
    QCOMPARE(store->refused().size(), 0);
    // The reason is stored beside the submission. In the result, refused[0].cam is the submission
    // and its own cam field is the record.
    store->addRefused({0, {"Sights", "Inside", "http://10.0.0.1/a.jpg"}, "192.0.2.1", 5},
                      "the address 10.0.0.1 is private");
    const QList<RefusedCam> refused = store->refused();
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused[0].cam.cam.url, QString("http://10.0.0.1/a.jpg"));
    QCOMPARE(refused[0].cam.address, QString("192.0.2.1"));
    QCOMPARE(refused[0].reason, QString("the address 10.0.0.1 is private"));
    // A refused cam is not waiting for approval, so it does not count as pending.
    QCOMPARE(store->pendingCount(), 0);
  }

  void badAddressesGiveAClearMessage_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown kind") << "mysql://x/y"
                                  << "unknown database address";
    QTest::newRow("missing file") << "sqlite:/nonexistent/ovisto/d.db"
                                  << "no such file";
    // Port 1 on the local machine normally has no listener, so connecting fails at once without
    // needing a network.
    QTest::newRow("unreachable server") << "postgresql://nobody@127.0.0.1:1/none"
                                        << "cannot use the database";
  }
  void badAddressesGiveAClearMessage() {
    QFETCH(QString, address);
    QFETCH(QString, message);
    try {
      // Must throw StoreError. The message is matched in part, so the database's own wording may
      // follow it.
      openStore({address, "bad", false, true});
      QFAIL("opened");
    } catch (const StoreError& e) {
      QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
  }
};

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
