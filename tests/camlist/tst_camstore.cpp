/*
 * Exercises a camera store and the tree model built on it, checking the order, key, lookup and
 * removal rules that callers depend on. Each test fills a fresh store through addCam, which makes
 * the category when it is new, then looks nodes up by key and compares order, rows or matches. The
 * last test attaches the model first and changes only the store, so whatever the model shows must
 * have come from following those changes.
 */
#include <QAbstractItemModelTester>
#include <QtTest>

#include "camlist/CamStore.h"
#include "camlist/CamTreeModel.h"

namespace {

// Joins category and cam name in fullPath: cam A in Cities reads as "Cities", U+00FF, "A".
const QChar kSep(0xFF);

// Flattens the store by its overall index, which follows creation and not the tree, so a
// category's cams may be spread through the list.
QStringList storeOrder(const CamStore& store) {
  QStringList out;
  for (size_t i = 0; i < store.size(); ++i) out << store.at(i)->fullPath();
  return out;
}

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies rows to the slot of the
// same name instead.
class TestCamStore : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void keepsCreationOrderAcrossCategories() {
    CamStore s;
    QVERIFY(s.addCam(QStringLiteral("A"), QStringLiteral("u1"), QStringLiteral("Cities")));
    QVERIFY(s.addCam(QStringLiteral("B"), QStringLiteral("u2"), QStringLiteral("Sights")));
    QVERIFY(s.addCam(QStringLiteral("C"), QStringLiteral("u3"), QStringLiteral("Cities")));
    // A category stands just before its first cam. C was added last, so it comes after Sights and
    // B although its parent is Cities.
    QCOMPARE(storeOrder(s), (QStringList{"Cities", QStringLiteral("Cities") + kSep + "A", "Sights",
                                         QStringLiteral("Sights") + kSep + "B",
                                         QStringLiteral("Cities") + kSep + "C"}));
    const CamNode* cities = s.find(QStringLiteral("Cities"));
    QCOMPARE(cities->children.size(), size_t(2));
    QCOMPARE(cities->children[1]->text, QStringLiteral("C"));
    QCOMPARE(cities->image(), 2);
    QCOMPARE(s.find(QStringLiteral("u3"))->image(), 1);
    // The row counts siblings only: C is fifth in the store but second under Cities, hence 1.
    QCOMPARE(s.find(QStringLiteral("u3"))->row, 1);
  }

  // Category names and URL fields share one key space, compared exactly.
  void refusesTakenKeys() {
    CamStore s;
    QVERIFY(s.addCam(QStringLiteral("A"), QStringLiteral("u1"), QStringLiteral("Cities")));
    // The cam is refused for its key, yet its category has already been created by then.
    QVERIFY(!s.addCam(QStringLiteral("Other name"), QStringLiteral("u1"), QStringLiteral("New")));
    QVERIFY(s.find(QStringLiteral("New")));  // made on the way, stays empty
    QVERIFY(s.find(QStringLiteral("New"))->children.empty());
    // Refused because the URL field equals an existing category name; the next line is the
    // reverse, a category named like a cam's key.
    QVERIFY(!s.addCam(QStringLiteral("X"), QStringLiteral("Cities"), QStringLiteral("Cities")));
    QVERIFY(!s.addCam(QStringLiteral("X"), QStringLiteral("x"), QStringLiteral("u1")));
    QVERIFY(s.addCam(QStringLiteral("A"), QStringLiteral("U1"), QStringLiteral("cities")));
    QCOMPARE(s.categoryNames(), (QStringList{"Cities", "New", "cities"}));
    // The whole URL field is the key, including what follows the U+0001 character, so this differs
    // from plain u1.
    QVERIFY(s.addCam(QStringLiteral("A"), QStringLiteral("u1") + QChar(1) + "Cookie: a",
                     QStringLiteral("Cities")));
    QCOMPARE(s.camCount(), size_t(3));
  }

  void removingClosesTheGap() {
    CamStore s;
    s.addCam(QStringLiteral("A"), QStringLiteral("u1"), QStringLiteral("Cities"));
    s.addCam(QStringLiteral("B"), QStringLiteral("u2"), QStringLiteral("Sights"));
    s.addCam(QStringLiteral("C"), QStringLiteral("u3"), QStringLiteral("Cities"));
    s.addCam(QStringLiteral("D"), QStringLiteral("u4"), QStringLiteral("Cities"));
    s.remove(s.find(QStringLiteral("u3")));
    // D was third under Cities, row 2, and moves up when C goes.
    QCOMPARE(s.find(QStringLiteral("u4"))->row, 1);
    // Removing a category takes its remaining cams too, and frees their keys for the addCam at the
    // end.
    s.remove(s.find(QStringLiteral("Cities")));
    QCOMPARE(storeOrder(s), (QStringList{"Sights", QStringLiteral("Sights") + kSep + "B"}));
    QCOMPARE(s.find(QStringLiteral("Sights"))->row, 0);
    QVERIFY(!s.find(QStringLiteral("u1")));
    QVERIFY(s.addCam(QStringLiteral("A"), QStringLiteral("u1"), QStringLiteral("Cities")));
  }

  void restorePutsACamBackWhereItStood() {
    CamStore s;
    s.addCam(QStringLiteral("A"), QStringLiteral("u1"), QStringLiteral("Cities"));
    s.addCam(QStringLiteral("B"), QStringLiteral("u2"), QStringLiteral("Cities"));
    s.addCam(QStringLiteral("C"), QStringLiteral("u3"), QStringLiteral("Sights"));
    const QStringList before = storeOrder(s);
    // Take the place while the cam is still in the store; after remove, find no longer returns it.
    const CamStore::Place place = s.placeOf(s.find(QStringLiteral("u1")));
    s.remove(s.find(QStringLiteral("u1")));
    s.addCam(QStringLiteral("D"), QStringLiteral("u4"), QStringLiteral("Later"));
    QVERIFY(s.restore(place));
    // Later and D were added after the removal and stay at the end, so only the first five entries
    // are compared with the old order.
    QCOMPARE(storeOrder(s).mid(0, before.size()), before);
    QCOMPARE(s.find(QStringLiteral("u1"))->row, 0);
    QCOMPARE(s.find(QStringLiteral("u2"))->row, 1);
    QVERIFY(!s.restore(place));  // its key is in use again
  }

  // An empty name and key mean that no match is expected.
  void matchesTheBeginningOfNames_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("prefix") << "New"
                            << "NewYork, NY"
                            << "u1";
    QTest::newRow("lower case") << "new"
                                << "NewYork, NY"
                                << "u1";
    QTest::newRow("upper case") << "NEWYORK, ny"
                                << "NewYork, NY"
                                << "u1";
    // Two cams share this name. u3 wins because it was added before u4, although its category was
    // created after Cities.
    QTest::newRow("first added wins") << "Big"
                                      << "Big Ben"
                                      << "u3";
    QTest::newRow("accented") << QStringLiteral("\u00C9t") << QStringLiteral("\u00E9toile") << "u5";
    QTest::newRow("longer than name") << "Big Ben!"
                                      << ""
                                      << "";
    QTest::newRow("no name begins so") << "ew"
                                       << ""
                                       << "";
    // Sights holds a cam, so its own name is not searched; only childless categories match by
    // name.
    QTest::newRow("category with cams") << "Sig"
                                        << ""
                                        << "";
    QTest::newRow("empty category") << "Emp"
                                    << "Empty"
                                    << "Empty";
  }
  void matchesTheBeginningOfNames() {
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QString, key);
    CamStore s;
    s.addCam(QStringLiteral("NewYork, NY"), QStringLiteral("u1"), QStringLiteral("Cities"));
    s.addCam(QStringLiteral("Miami"), QStringLiteral("u2"), QStringLiteral("Cities"));
    s.addCam(QStringLiteral("Big Ben"), QStringLiteral("u3"), QStringLiteral("Sights"));
    s.addCam(QStringLiteral("Big Ben"), QStringLiteral("u4"), QStringLiteral("Cities"));
    s.addCam(QStringLiteral("\u00E9toile"), QStringLiteral("u5"), QStringLiteral("Cities"));
    s.addCam(QStringLiteral("x"), QStringLiteral("u1"), QStringLiteral("Empty"));  // refused
    const CamNode* n = s.firstMatch(typed);
    // A null result becomes empty strings, which is how the no-match rows compare equal.
    QCOMPARE(n ? n->text : QString(), name);
    QCOMPARE(n ? n->key : QString(), key);
  }

  // The earliest match must win even when later names sort first and the
  // matches span many index blocks.
  void searchFindsTheEarliestOfManyMatches() {
    CamStore s;
    // Names run down from Cam 9999 to Cam 7000 as keys run up from u0, so alphabetical order is
    // the reverse of creation order.
    for (int i = 0; i < 3000; ++i)
      s.addCam(QStringLiteral("Cam %1").arg(9999 - i), QStringLiteral("u%1").arg(i),
               QStringLiteral("C%1").arg(i % 7));
    QCOMPARE(s.firstMatch(QStringLiteral("cam"))->key, QStringLiteral("u0"));
    // The first name starting with Cam 8 is Cam 8999, made at i = 1000.
    QCOMPARE(s.firstMatch(QStringLiteral("Cam 8"))->key, QStringLiteral("u1000"));
    s.remove(s.find(QStringLiteral("u0")));
    QCOMPARE(s.firstMatch(QStringLiteral("cam"))->key, QStringLiteral("u1"));
    s.remove(s.find(QStringLiteral("C1")));  // takes u1 and every seventh cam
    QCOMPARE(s.firstMatch(QStringLiteral("cam"))->key, QStringLiteral("u2"));
    s.addCam(QStringLiteral("Aardvark"), QStringLiteral("z"), QStringLiteral("C1"));
    QCOMPARE(s.firstMatch(QStringLiteral("a"))->key, QStringLiteral("z"));
    // A category emptied of its cams matches by its own name.
    s.remove(s.find(QStringLiteral("z")));
    QCOMPARE(s.firstMatch(QStringLiteral("c1"))->key, QStringLiteral("C1"));
  }

  void modelFollowsTheStore() {
    CamStore s;
    CamTreeModel model(s);
    // Rechecks the model's consistency whenever it signals a change and reports problems as test
    // failures. Store, model and tester are declared in this order so that they are destroyed in
    // reverse.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    s.addCam(QStringLiteral("A"), QStringLiteral("u1"), QStringLiteral("Cities"));
    s.addCam(QStringLiteral("B"), QStringLiteral("u2"), QStringLiteral("Sights"));
    s.addCam(QStringLiteral("C"), QStringLiteral("u3"), QStringLiteral("Cities"));
    QCOMPARE(model.rowCount(), 2);
    // A plain QModelIndex is only good until the model changes, so cities and c are used before
    // the next store edit and fetched anew afterwards.
    const QModelIndex cities = model.index(0, 0);
    QCOMPARE(model.rowCount(cities), 2);
    const QModelIndex c = model.index(1, 0, cities);
    QCOMPARE(c.data().toString(), QStringLiteral("C"));
    QCOMPARE(c.data(CamTreeModel::KeyRole).toString(), QStringLiteral("u3"));
    QCOMPARE(c.data(CamTreeModel::FullPathRole).toString(), QStringLiteral("Cities") + kSep + "C");
    QCOMPARE(c.parent(), cities);
    QVERIFY(!c.data(Qt::DecorationRole).value<QIcon>().pixmap(16).isNull());
    QVERIFY(!cities.data(Qt::DecorationRole).value<QIcon>().pixmap(16).isNull());
    const CamStore::Place place = s.placeOf(s.find(QStringLiteral("u1")));
    s.remove(s.find(QStringLiteral("u1")));
    QVERIFY(s.restore(place));
    {
      // The inner block ends the batch before the model is read; clearing and refilling must then
      // leave just the category New with D.
      CamStore::Batch batch(s);
      s.clear();
      s.addCam(QStringLiteral("D"), QStringLiteral("u4"), QStringLiteral("New"));
    }
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0, model.index(0, 0)).data().toString(), QStringLiteral("D"));
    s.remove(s.find(QStringLiteral("New")));
    QCOMPARE(model.rowCount(), 0);
  }
};

// The icon checks create pixmaps, which need a GUI application object, and this macro sets one up.
// The moc include is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCamStore)
#include "tst_camstore.moc"
