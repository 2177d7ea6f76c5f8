/*
 * Loads a small directory into a database, serves it, and compares what a browser reports about
 * the pages with what the list should give. The database and the server are set up once and
 * shared, and the tests run in the order they are declared. The exact lists of names come first,
 * because the last test publishes one more cam and would change them.
 */
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

#include "ServerFixture.h"
#include "camlist/ListFile.h"
#include "server/DirectoryStore.h"
#include "server/Thumbnail.h"

// The browse page in a real browser: Debian's chromium, headless, driven
// through its DevTools protocol by tests/server/browser/devtools.py, with
// JavaScript off.
class TestBrowsePage : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // The same address goes to the commands, the stores opened here and the server.
  QString db;
  fixture::Server server;
  QString chromium;

  // What the page at target shows, after typing search into its box.
  QJsonObject show(const QString& target, const QString& search = QString()) {
    // The script prints one JSON object about the page. Output that is no JSON object gives an
    // empty one here, whose values read as empty strings and lists.
    QProcess p;
    QStringList args{qEnvironmentVariable("OVISTO_TEST_SOURCE") + "/server/browser/devtools.py",
                     chromium, QString("http://%1%2").arg(server.hostPort(), target)};
    // A null search just opens the page; an empty but non-null one is still handed to the script.
    if (!search.isNull()) args += search;
    p.start("python3", args);
    if (!p.waitForFinished(90000)) p.kill();
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitCode() != 0) qWarning("devtools.py: %s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(out).object();
  }

 private Q_SLOTS:
  void initTestCase() {
    chromium = QStandardPaths::findExecutable("chromium");
    // A skip here skips every test of the class. The server has not been started then, and stop()
    // returns at once.
    if (chromium.isEmpty()) QSKIP("Debian's chromium is not installed");
    QVERIFY(dir.isValid());
    db = fixture::freshDatabase(dir);
    const QString list = dir.filePath("list.dat");
    QVERIFY(listfile::write(
        list, listfile::encode(
                  {{"Animals", "Zoo Gate", "zoo.example/gate.jpg"},
                   {"Animals", "Penguin Pool", "http://zoo.example/penguins.jpg"},
                   {"Cities", QString::fromUtf8("Zürich – Bellevue"), "http://zh.example/b.jpg"},
                   {"Sights", "<b>Bold</b> & \"quoted\"", "http://x.example/a.jpg"}})));
    QCOMPARE(fixture::command({"import", list, "--db", db}).exitCode, 0);
    {
      // One cam with the thumbnail an approval would have left.
      openStore({db, "thumb", false, false})
          ->putThumbnail("zoo.example/penguins.jpg",
                         thumbnail::make(fixture::picture({320, 200}, Qt::darkGreen)));
    }
    // The server starts last, when the cams and the thumbnail are in the database and the store
    // opened above is gone.
    QVERIFY(server.start(db));
  }

  void theNewestCamsCategoriesAndASearchBox() {
    const QJsonObject page = show("/");
    QCOMPARE(page.value("heading").toString(), QString("Newest cams"));
    // The list fills only Animals, Cities and Sights; categories without cams are offered too.
    QCOMPARE(fixture::strings(page.value("categories")),
             QStringList({"Animals", "Buildings", "Cities", "General", "Interest", "People",
                          "Science", "Sights", "Traffic"}));
    // The order is the reverse of the imported list: the last record counts as the newest.
    QCOMPARE(fixture::strings(page.value("names")),
             QStringList({"<b>Bold</b> & \"quoted\"", QString::fromUtf8("Zürich – Bellevue"),
                          "Penguin Pool", "Zoo Gate"}));
    QCOMPARE(fixture::strings(page.value("addresses")),
             QStringList({"http://x.example/a.jpg", "http://zh.example/b.jpg",
                          "http://zoo.example/penguins.jpg", "zoo.example/gate.jpg"}));
    // Plain HTML and CSS: no script, nothing fetched from elsewhere.
    // The thumbnail is shown, loaded from the directory itself; cams
    // without one show none.
    QCOMPARE(page.value("thumbs").toVariant().toList(), QVariantList({-1, -1, 160, -1}));
    QCOMPARE(page.value("scripts").toInt(), 0);
    QCOMPARE(page.value("external").toInt(), 0);
    QCOMPARE(fixture::strings(page.value("foreign_requests")), QStringList());
  }

  void searchingByTheBox() {
    // The letter case differs from the cam's name on purpose. With JavaScript off the box is sent
    // as a plain form, which turns the space into a plus sign.
    const QJsonObject page = show("/", "PENGUIN pool");
    QVERIFY2(page.value("location").toString().endsWith("/?q=PENGUIN+pool"),
             qPrintable(page.value("location").toString()));
    QCOMPARE(page.value("heading").toString(), QString("Search: PENGUIN pool"));
    QCOMPARE(page.value("search").toString(), QString("PENGUIN pool"));
    QCOMPARE(fixture::strings(page.value("names")), QStringList({"Penguin Pool"}));
  }

  void aCategoryPage() {
    const QJsonObject page = show("/?cat=Animals");
    QCOMPARE(page.value("heading").toString(), QString("Animals"));
    QCOMPARE(fixture::strings(page.value("names")), QStringList({"Penguin Pool", "Zoo Gate"}));
  }

  void anApprovedCamAppears() {
    {
      // The block ends this connection before the server and the commands below go to the
      // database.
      auto store = openStore({db, "submit", false, false});
      QVERIFY(store->addPending({0, {"People", "Lake Side", "lake.example/a.jpg"}, "x", 1}));
    }
    // A waiting cam must not show. This also makes the server build a page before the approval, so
    // the loop below sees it replaced.
    QVERIFY(!fixture::strings(show("/").value("names")).contains("Lake Side"));
    // The ID is the first tab-separated field of the line with this address; without such a line
    // it is empty.
    const QString id = fixture::command({"pending", "--db", db})
                           .out.split('\n')
                           .filter("lake.example")
                           .value(0)
                           .section('\t', 0, 0);
    QCOMPARE(fixture::command({"approve", id, "--db", db}).exitCode, 0);
    // The page is made again once the server has seen the change.
    QStringList names;
    // There is no sleep: loading the page in a new browser up to 20 times gives the server its
    // time.
    for (int i = 0; i < 20 && !names.contains("Lake Side"); ++i)
      names = fixture::strings(show("/").value("names"));
    // Approval makes it the newest cam, although it was sent in earlier.
    QCOMPARE(names.value(0), QString("Lake Side"));
  }

  void cleanupTestCase() { server.stop(); }
};

QTEST_GUILESS_MAIN(TestBrowsePage)
#include "tst_browsepage.moc"
