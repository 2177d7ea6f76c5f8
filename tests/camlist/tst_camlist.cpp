#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>
#include <functional>

#include "camlist/CamDrag.h"
#include "camlist/CamList.h"
#include "camlist/CamPropertiesDialog.h"
#include "camlist/CamTreeModel.h"
#include "camlist/DefaultCams.h"
#include "common/IniFile.h"
#include "common/PasswordStore.h"
#include "common/ProgramDir.h"
#include "common/StreamPrefs.h"
#include "support/ScriptedDialogs.h"

namespace {

const QString kDuplicate = QStringLiteral("Cam is already in your list.");
const QString kNotZipped = QStringLiteral("Not a valid Zipped Cam List.");

QString listPath() { return programdir::file(QStringLiteral("list.dat")); }

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "Category/Name" of every cam in store order.
QStringList cams(const CamList& list) {
  QStringList out;
  const CamStore& s = list.store();
  for (size_t i = 0; i < s.size(); ++i)
    if (s.at(i)->isCam()) out << s.at(i)->parent->text + QLatin1Char('/') + s.at(i)->text;
  return out;
}

QString urlOf(const CamList& list, const QString& name) {
  const CamStore& s = list.store();
  for (size_t i = 0; i < s.size(); ++i)
    if (s.at(i)->isCam() && s.at(i)->text == name) return s.at(i)->key;
  return {};
}

const QByteArray kTwoCams(
    "Cities\xff"
    "Boston, MA\xffhttp://b/1.jpg\xff"
    "Sights\xff"
    "Big Ben\xffhttp://b/2.jpg\x01"
    "Cookie: x\r\n");

}  // namespace

class TestCamList : public QObject {
  Q_OBJECT

  // Runs check on the properties dialog that Edit opens for the selected cam.
  bool editSelected(CamList& list, const std::function<void(CamPropertiesDialog&)>& check) {
    bool seen = false;
    // A timer of this scope, so it cannot fire later when Edit opens nothing.
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &list, [&] {
      auto* dialog = qobject_cast<CamPropertiesDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      seen = true;
      check(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    timer.start(0);
    list.mnuEdit_Click();
    return seen;
  }

  QModelIndex indexOf(CamList& list, const QString& key) {
    return list.model()->indexOf(list.store().find(key));
  }

 private Q_SLOTS:
  void init() { QFile::remove(listPath()); }

  void firstStartHasTheDefaultCams() {
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    QStringList expected;
    QSet<QString> urls;
    for (const auto& r : defaultCams()) {
      expected << r.category + QLatin1Char('/') + r.name;
      urls << r.urlField;
      QVERIFY(r.urlField.startsWith(QLatin1String("http")));
    }
    QCOMPARE(cams(list), expected);
    QCOMPARE(urls.size(), 12);
    QCOMPARE(list.store().categoryNames(), (QStringList{"Cities", "Sights"}));
    QCOMPARE(list.store().find(QStringLiteral("Cities"))->children.size(), size_t(11));
    QVERIFY(dialogs.calls.isEmpty());
    list.SaveFile();
    CamList again;
    again.LoadFile();
    QCOMPARE(cams(again), expected);
  }

  void listFileContents_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("camCount");
    QTest::newRow("missing") << false << QByteArray() << 12;
    QTest::newRow("empty") << true << QByteArray() << 12;
    QTest::newRow("line end only") << true << QByteArray("\r\n") << 12;
    QTest::newRow("one character") << true << QByteArray("x") << 0;
    QTest::newRow("two cams") << true << kTwoCams << 2;
    QTest::newRow("truncated record") << true << kTwoCams.left(45) << 1;
    QByteArray noise;
    for (int i = 0; i < 3000; ++i) noise.append(char((i * 7919) % 251 == 0 ? 0xFF : i * 31));
    QTest::newRow("binary") << true << noise << -1;
  }
  void listFileContents() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, bytes);
    QFETCH(int, camCount);
    if (exists) writeFile(listPath(), bytes);
    ScriptedDialogs dialogs;
    CamList list;
    list.AddCam(QStringLiteral("Old"), QStringLiteral("old"), QStringLiteral("Gone"));
    list.LoadFile();
    QVERIFY(!list.store().find(QStringLiteral("old")));
    if (camCount >= 0) QCOMPARE(int(list.store().camCount()), camCount);
  }

  // Names with accents and the euro sign, extra headers of several lines and
  // the character 1 come back exactly as they were read.
  void readAndWrittenListIsByteForByteTheSame() {
    const QByteArray bytes(
        "Caf\xe9s\xff\x80 Cam \xe0 Z\xfcrich\xffhttp://c/1.jpg\x01"
        "A: 1\r\nB: 2\xff"
        "Sights\xff"
        "Big Ben\xffhttp://c/2.jpg\xff"
        "Caf\xe9s\xff\x93Quoted\x94\xffhttp://c/3.jpg\x01"
        "Cookie: z\r\n\r\n");
    writeFile(listPath(), bytes);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    QCOMPARE(int(list.store().camCount()), 3);
    QCOMPARE(urlOf(list, QStringLiteral("\u20AC Cam \u00E0 Z\u00FCrich")),
             QStringLiteral("http://c/1.jpg\x01"
                            "A: 1\r\nB: 2"));
    list.SaveFile();
    QCOMPARE(readFile(listPath()), bytes);
    QVERIFY(dialogs.calls.isEmpty());
  }

  void emptyListDeletesTheFileAndStartsOverWithDefaults() {
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.SaveFile();
    QVERIFY(QFile::exists(listPath()));
    for (const QString& c : list.store().categoryNames()) {
      list.select(list.store().find(c));
      list.Remove();  // answered Yes
    }
    QCOMPARE(int(list.store().size()), 0);
    list.SaveFile();
    QVERIFY(!QFile::exists(listPath()));
    list.LoadFile();
    QCOMPARE(int(list.store().camCount()), 12);
  }

  void reloadReplacesTheList() {
    writeFile(listPath(), kTwoCams);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.AddCam(QStringLiteral("Unsaved"), QStringLiteral("u"), QStringLiteral("Cities"));
    list.LoadFile();
    QCOMPARE(cams(list), (QStringList{"Cities/Boston, MA", "Sights/Big Ben"}));
    QVERIFY(dialogs.calls.isEmpty());
  }

  void importRefusesFilesWithoutTheMagic_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain list") << kTwoCams;
    QTest::newRow("real archive") << QByteArray("PK\x03\x04\x14\x00\x08\x00", 8);
    QTest::newRow("empty") << QByteArray();
  }
  void importRefusesFilesWithoutTheMagic() {
    QFETCH(QByteArray, bytes);
    const QString path = programdir::file(QStringLiteral("import.zip"));
    writeFile(path, bytes);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    const QStringList before = cams(list);
    list.LoadFile(path);
    list.LoadFile(programdir::file(QStringLiteral("no such file.zip")));
    QCOMPARE(cams(list), before);
    QCOMPARE(dialogs.messages(), (QStringList{kNotZipped, kNotZipped}));
    QCOMPARE(dialogs.calls[0].title, QStringLiteral("Ovisto"));
    QCOMPARE(dialogs.calls[0].icon, Dialogs::Icon::Critical);
  }

  // The cams a loaded list holds twice are dropped and told in one message,
  // once the event loop runs, naming how many and the first three.
  void importAddsNewCamsAndReportsTheDuplicatesOnce() {
    const QString path = programdir::file(QStringLiteral("icl.zip"));
    const QString bigBen = defaultCams().back().urlField;
    const QString boston = defaultCams()[2].urlField;
    writeFile(path,
              "CAMZNew\xff"
              "A\xffhttp://n/a.jpg\xffSights\xff"
              "Ben again\xff" +
                  bigBen.toLatin1() +
                  "\xffNew\xff"
                  "B\xffhttp://n/b.jpg\xff"
                  "Cities\xffX\xff" +
                  boston.toLatin1() + "\r\n");
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    const QStringList before = cams(list);
    list.LoadFile(path);
    QCOMPARE(cams(list), before + QStringList({"New/A", "New/B"}));
    QVERIFY(dialogs.messages().isEmpty());  // not while loading
    QTRY_COMPARE(dialogs.messages(),
                 QStringList{"2 cams were in the list twice; the second entries were dropped: "
                             "Ben again, X."});
    QCOMPARE(dialogs.calls[0].icon, Dialogs::Icon::Information);
    QCOMPARE(dialogs.calls[0].title, QStringLiteral("Ovisto"));

    // An import of nothing but the magic brings the default cams, all present.
    dialogs.calls.clear();
    writeFile(path, "CAMZ\r\n");
    list.LoadFile(path);
    QCOMPARE(cams(list).size(), before.size() + 2);
    const auto& d = defaultCams();
    QTRY_COMPARE(dialogs.messages(),
                 QStringList{"12 cams were in the list twice; the second entries were dropped: " +
                             d[0].name + ", " + d[1].name + ", " + d[2].name + ", \u2026."});
    QTest::qWait(0);
    QCOMPARE(dialogs.messages().size(), 1);
  }

  void duplicateInListDatIsReportedOnceAndSkipped() {
    writeFile(listPath(),
              "A\xff"
              "1\xffu\xff"
              "B\xff"
              "2\xffu\xff"
              "C\xff"
              "3\xffv\r\n");
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    QCOMPARE(cams(list), (QStringList{"A/1", "C/3"}));
    QTRY_COMPARE(dialogs.messages(),
                 QStringList{"One cam was in the list twice; the second entry was dropped: 2."});
    QVERIFY(list.store().find(QStringLiteral("B")));  // the empty category stays until saved
    list.SaveFile();
    list.LoadFile();
    QVERIFY(!list.store().find(QStringLiteral("B")));
  }

  void searchesTheDefaultList_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    QTest::newRow("prefix") << "New"
                            << "NewYork, NY";
    QTest::newRow("lower") << "new"
                           << "NewYork, NY";
    QTest::newRow("upper") << "NEW"
                           << "NewYork, NY";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no match") << "Zanzibar"
                              << "";
  }
  void searchesTheDefaultList() {
    QFETCH(QString, typed);
    QFETCH(QString, found);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    QCOMPARE(list.Search(typed), found);
    QCOMPARE(list.ReturnUrlViaName(typed), found.isEmpty() ? QString() : urlOf(list, found));
  }

  void emptyCategoryAnswersByItsName() {
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    QCOMPARE(list.ReturnUrlViaName(QStringLiteral("Big")), defaultCams().back().urlField);
    list.select(list.store().find(defaultCams().back().urlField));
    list.Remove();
    QCOMPARE(list.ReturnUrlViaName(QStringLiteral("Sig")), QStringLiteral("Sights"));
    QCOMPARE(list.Search(QStringLiteral("sig")), QStringLiteral("Sights"));
  }

  void removingACategoryAsksFirst() {
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.Remove();  // nothing selected
    QVERIFY(dialogs.calls.isEmpty());
    list.select(list.store().find(QStringLiteral("Cities")));
    dialogs.answers << Dialogs::Answer::No;
    list.Remove();
    QCOMPARE(int(list.store().camCount()), 12);
    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].text, QStringLiteral("Remove Category and all its contents?"));
    QCOMPARE(dialogs.calls[0].title, QStringLiteral("Remove"));
    QCOMPARE(dialogs.calls[0].buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(dialogs.calls[0].icon, Dialogs::Icon::Question);
    dialogs.answers << Dialogs::Answer::Yes;
    list.Remove();
    QCOMPARE(cams(list), QStringList{"Sights/Big Ben"});
    list.select(list.store().find(defaultCams().back().urlField));
    list.Remove();  // a cam goes without asking
    QCOMPARE(dialogs.calls.size(), 2);
    QCOMPARE(list.store().categoryNames(), QStringList{"Sights"});
  }

  void fillParentListsEveryCategoryOnce() {
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.AddCam(QStringLiteral("Dup"), defaultCams()[0].urlField, QStringLiteral("cities"));
    QComboBox box;
    list.FillParent(&box);
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.itemText(2), QStringLiteral("cities"));
  }

  void deleteKeyAsksBeforeRemovingACam_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("removed");
    QTest::newRow("yes") << int(Dialogs::Answer::Yes) << true;
    QTest::newRow("no") << int(Dialogs::Answer::No) << false;
  }
  void deleteKeyAsksBeforeRemovingACam() {
    QFETCH(int, answer);
    QFETCH(bool, removed);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* tree = list.findChild<QTreeView*>(QStringLiteral("tvwCat"));
    const QString boston = defaultCams()[2].urlField;
    list.select(list.store().find(boston));
    tree->setFocus();
    dialogs.answers.enqueue(Dialogs::Answer(answer));
    QTest::keyClick(tree, Qt::Key_Delete);
    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].text, QStringLiteral("Remove \"Boston, MA\" from your list?"));
    QCOMPARE(dialogs.calls[0].title, QStringLiteral("Remove"));
    QCOMPARE(dialogs.calls[0].buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(list.store().find(boston) == nullptr, removed);
    // The menu's Remove stays without a question, as the properties dialog relies on.
    if (!removed) {
      list.findChild<QAction*>(QStringLiteral("mnuRem"))->trigger();
      QCOMPARE(dialogs.calls.size(), 1);
      QVERIFY(!list.store().find(boston));
    }
  }

  void contextMenuFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
  }
  void contextMenuFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.show();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    auto* tree = list.findChild<QTreeView*>(QStringLiteral("tvwCat"));
    auto* menu = list.findChild<QMenu*>(QStringLiteral("mnu"));
    list.select(list.store().find(defaultCams()[2].urlField));
    tree->setFocus();
    QVERIFY(!menu->isVisible());
    if (key == Qt::Key_Menu) {
      // The desktop's platform turns the Menu key into a keyboard context menu event.
      QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
      QApplication::sendEvent(tree, &event);
    } else {
      QTest::keyClick(list.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    QTRY_VERIFY(menu->isVisible());
    // Under the current row, not somewhere else on the screen.
    const QRect row = tree->visualRect(tree->currentIndex());
    QCOMPARE(menu->pos(), tree->viewport()->mapToGlobal(row.bottomLeft()));
    menu->hide();
  }

  void mouseOnTheTree() {
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.resize(250, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* tree = list.findChild<QTreeView*>(QStringLiteral("tvwCat"));
    auto* menu = list.findChild<QMenu*>(QStringLiteral("mnu"));
    QVERIFY(tree && menu);
    tree->expandAll();
    QSignalSpy clicks(&list, &CamList::Click);
    QSignalSpy favorites(&list, &CamList::AddFavorite);
    const auto at = [&](const QString& key) {
      return tree->visualRect(indexOf(list, key)).center();
    };
    const QString miami = defaultCams()[1].urlField;

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at(miami));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks[0], (QVariantList{QStringLiteral("Miami, FL"), miami}));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at(QStringLiteral("Sights")));
    QCOMPARE(clicks.size(), 1);

    // A right click selects and opens the menu, but shows nothing.
    const QString boston = defaultCams()[2].urlField;
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at(boston));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(list.selectedNode(), list.store().find(boston));
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    list.findChild<QAction*>(QStringLiteral("mnuSel"))->trigger();
    QCOMPARE(clicks.size(), 2);
    QCOMPARE(clicks[1], (QVariantList{QStringLiteral("Boston, MA"), boston}));

    // Return on a selected cam shows it as well.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(clicks.size(), 3);
    // Delete removes it, as the menu's Remove does, once the user agrees.
    QTest::keyClick(tree, Qt::Key_Delete);
    QVERIFY(!list.store().find(boston));

    // On a category, Select and Add to Favorites pass its name twice.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at(QStringLiteral("Sights")));
    menu->hide();
    list.findChild<QAction*>(QStringLiteral("mnuSel"))->trigger();
    list.findChild<QAction*>(QStringLiteral("mnuFav"))->trigger();
    QCOMPARE(clicks.last(), (QVariantList{QStringLiteral("Sights"), QStringLiteral("Sights")}));
    QCOMPARE(favorites.size(), 1);
    QCOMPARE(favorites[0], (QVariantList{QStringLiteral("Sights"), QStringLiteral("Sights")}));
    QVERIFY(!editSelected(list, [](CamPropertiesDialog&) {}));  // Edit ignores categories

    // Over empty space the menu opens and, with nothing selected, does nothing.
    tree->selectionModel()->clearSelection();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {},
                      QPoint(5, tree->viewport()->height() - 3));
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    QCOMPARE(list.selectedNode(), nullptr);
    const int clicksBefore = int(clicks.size());
    for (const char* name : {"mnuFav", "mnuSel", "mnuCopy", "mnuEdit", "mnuRem"})
      list.findChild<QAction*>(QLatin1String(name))->trigger();
    QCOMPARE(int(clicks.size()), clicksBefore);
    QCOMPARE(favorites.size(), 1);
    QCOMPARE(int(list.store().camCount()), 11);
    QCOMPARE(dialogs.calls.size(), 1);  // only the Delete key's question
    QCOMPARE(dialogs.calls[0].kind, QStringLiteral("message"));
  }

  void menuHasItsItemsInOrder() {
    CamList list;
    QStringList names;
    for (const QAction* a : list.findChild<QMenu*>(QStringLiteral("mnu"))->actions())
      names << a->objectName() + (a->isSeparator() ? QString() : QLatin1Char(':') + a->text());
    QCOMPARE(names, (QStringList{"mnuFav:Add to Favorites", "mnuLine43", "mnuSel:Select",
                                 "mnuCopy:Copy Url", "mnuLine45", "mnuEdit:Edit", "mnuRem:Remove",
                                 "mnuLineWall", "mnuWall:Show as Wall"}));
  }

  // "Show as Wall" is offered for a category only, and hands over its cams.
  void showAsWallForACategory() {
    CamList list;
    list.LoadFile();
    QSignalSpy wall(&list, &CamList::ShowAsWall);
    QMenu* menu = list.menu();
    QAction* item = menu->findChild<QAction*>(QStringLiteral("mnuWall"));
    QVERIFY(item);
    const CamNode* category = list.store().categories().front();
    list.select(category->children.front());
    Q_EMIT menu->aboutToShow();
    QVERIFY(!item->isVisible());
    list.select(category);
    Q_EMIT menu->aboutToShow();
    QVERIFY(item->isVisible());
    item->trigger();
    QCOMPARE(wall.size(), 1);
    const auto cams = wall.at(0).at(0).value<camdrag::Cams>();
    QCOMPARE(cams.size(), qsizetype(category->children.size()));
    QCOMPARE(cams.front(),
             qMakePair(category->children.front()->text, category->children.front()->key));
  }

  // Dragged out of the tree, a cam brings itself and a category all its cams, once each.
  void dragsCarryCams() {
    CamList list;
    list.LoadFile();
    CamTreeModel* model = list.model();
    const QModelIndex category = model->index(0, 0);
    const QModelIndex first = model->index(0, 0, category);
    QVERIFY(model->flags(first).testFlag(Qt::ItemIsDragEnabled));
    std::unique_ptr<QMimeData> data(model->mimeData({first, category}));
    const camdrag::Cams cams = camdrag::decode(data->data(camdrag::mimeType()));
    QCOMPARE(cams.size(), model->rowCount(category));
    QCOMPARE(cams.front().second, model->data(first, CamTreeModel::KeyRole).toString());
    QCOMPARE(camdrag::decode("not ours"), camdrag::Cams());
    QCOMPARE(camdrag::decode(camdrag::encode(cams).left(20)), camdrag::Cams());
  }

  void copyUrlTakesTheWholeUrlField() {
    writeFile(listPath(), kTwoCams);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.select(
        list.store().find(QStringLiteral("http://b/2.jpg\x01"
                                         "Cookie: x")));
    list.mnuCopy_Click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://b/2.jpg\x01"
                                                                  "Cookie: x"));
  }

  void editOpensFilledAndFreshEachTime() {
    writeFile(listPath(), kTwoCams);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.select(list.store().find(QStringLiteral("http://b/1.jpg")));
    for (int round = 0; round < 2; ++round) {
      QVERIFY(editSelected(list, [](CamPropertiesDialog& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Boston, MA Properties"));
        auto* cat = d.findChild<QComboBox*>(QStringLiteral("cmbCat"));
        QCOMPARE(cat->currentText(), QStringLiteral("Cities"));
        QCOMPARE(cat->count(), 2);
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("txtName"))->text(),
                 QStringLiteral("Boston, MA"));
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("txtUrl"))->text(),
                 QStringLiteral("http://b/1.jpg"));
        QCOMPARE(d.findChild<QPlainTextEdit*>(QStringLiteral("txtExtra"))->toPlainText(),
                 QString());
      }));
    }
    list.select(
        list.store().find(QStringLiteral("http://b/2.jpg\x01"
                                         "Cookie: x")));
    QVERIFY(editSelected(list, [](CamPropertiesDialog& d) {
      QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("txtUrl"))->text(),
               QStringLiteral("http://b/2.jpg"));
      QCOMPARE(d.findChild<QPlainTextEdit*>(QStringLiteral("txtExtra"))->toPlainText(),
               QStringLiteral("Cookie: x"));
      d.findChild<QLineEdit*>(QStringLiteral("txtName"))->setText(QStringLiteral("Changed"));
      d.findChild<QPushButton*>(QStringLiteral("cmdCan"))->click();
    }));
    QCOMPARE(cams(list), (QStringList{"Cities/Boston, MA", "Sights/Big Ben"}));
  }

  void updateReplacesTheCam_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("key");
    QTest::newRow("unchanged moves to the end")
        << "Cities"
        << "http://b/1.jpg"
        << "" << QStringList{"Sights/Big Ben", "Cities/Boston, MA"} << "http://b/1.jpg";
    QTest::newRow("new category") << "Harbours"
                                  << "http://b/1.jpg"
                                  << "" << QStringList{"Sights/Big Ben", "Harbours/Boston, MA"}
                                  << "http://b/1.jpg";
    QTest::newRow("extra of two lines")
        << "Cities"
        << "http://b/9.jpg"
        << "A: 1\nB: 2" << QStringList{"Sights/Big Ben", "Cities/Boston, MA"}
        << QStringLiteral(
               "http://b/9.jpg\x01"
               "A: 1\r\nB: 2");
  }
  void updateReplacesTheCam() {
    QFETCH(QString, category);
    QFETCH(QString, url);
    QFETCH(QString, extra);
    QFETCH(QStringList, after);
    QFETCH(QString, key);
    writeFile(listPath(), kTwoCams);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.select(list.store().find(QStringLiteral("http://b/1.jpg")));
    QVERIFY(editSelected(list, [&](CamPropertiesDialog& d) {
      d.findChild<QComboBox*>(QStringLiteral("cmbCat"))->setCurrentText(category);
      d.findChild<QLineEdit*>(QStringLiteral("txtUrl"))->setText(url);
      d.findChild<QPlainTextEdit*>(QStringLiteral("txtExtra"))->setPlainText(extra);
      d.findChild<QPushButton*>(QStringLiteral("cmdGo"))->click();
    }));
    QCOMPARE(cams(list), after);
    QVERIFY(list.store().find(key));
    QVERIFY(list.store().find(QStringLiteral("Cities")));  // the old category stays
    QVERIFY(dialogs.calls.isEmpty());
  }

  // The sub-stream and UDP are kept in the settings given, follow the cam to
  // a new URL field, and keep no password.
  void streamSettingsFollowTheCam() {
    writeFile(listPath(), kTwoCams);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.select(list.store().find(QStringLiteral("http://b/1.jpg")));
    // Without settings there is nowhere to keep them.
    QVERIFY(editSelected(list, [](CamPropertiesDialog& d) {
      QVERIFY(!d.findChild<QLineEdit*>(QStringLiteral("txtSubUrl"))->isEnabled());
      QVERIFY(!d.findChild<QCheckBox*>(QStringLiteral("chkUdp"))->isEnabled());
    }));
    IniFile ini(QByteArray("[STREAMS]\r\nhttp://b/1.jpg=udp,rtsp://b/sub\r\n"));
    list.setStreamSettings(&ini);
    QVERIFY(editSelected(list, [](CamPropertiesDialog& d) {
      auto* sub = d.findChild<QLineEdit*>(QStringLiteral("txtSubUrl"));
      auto* udp = d.findChild<QCheckBox*>(QStringLiteral("chkUdp"));
      QCOMPARE(sub->text(), QStringLiteral("rtsp://b/sub"));
      QVERIFY(udp->isChecked());
      d.findChild<QLineEdit*>(QStringLiteral("txtUrl"))->setText(QStringLiteral("rtsp://b/a=1"));
      sub->setText(QStringLiteral("rtsp://joe:secret@b/small"));
      d.findChild<QPushButton*>(QStringLiteral("cmdGo"))->click();
    }));
    QVERIFY(list.store().find(QStringLiteral("rtsp://b/a=1")));
    QCOMPARE(ini.toBytes(), QByteArray("[STREAMS]\r\nhttp://b/1.jpg=\r\n"
                                       "rtsp://b/a%3D1=udp,rtsp://joe@b/small\r\n"));
    list.select(list.store().find(QStringLiteral("rtsp://b/a=1")));
    QVERIFY(editSelected(list, [](CamPropertiesDialog& d) {
      QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("txtSubUrl"))->text(),
               QStringLiteral("rtsp://joe@b/small"));
      d.findChild<QLineEdit*>(QStringLiteral("txtSubUrl"))->clear();
      d.findChild<QCheckBox*>(QStringLiteral("chkUdp"))->setChecked(false);
      d.findChild<QPushButton*>(QStringLiteral("cmdGo"))->click();
    }));
    QVERIFY(StreamPrefs::read(ini, QStringLiteral("rtsp://b/a=1")).isEmpty());
    QVERIFY(!ini.toBytes().contains("secret"));
  }

  // An edit refused because the address is another cam's changes no cam's settings.
  void refusedEditKeepsBothCamsStreamSettings() {
    writeFile(listPath(), kTwoCams);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    const QByteArray stored("[STREAMS]\r\nhttp://b/1.jpg=udp,rtsp://b/sub\r\n");
    IniFile ini(stored);
    list.setStreamSettings(&ini);
    list.select(list.store().find(QStringLiteral("http://b/1.jpg")));
    QVERIFY(editSelected(list, [](CamPropertiesDialog& d) {
      // Big Ben's address and header.
      d.findChild<QLineEdit*>(QStringLiteral("txtUrl"))->setText(QStringLiteral("http://b/2.jpg"));
      d.findChild<QPlainTextEdit*>(QStringLiteral("txtExtra"))
          ->setPlainText(QStringLiteral("Cookie: x"));
      d.findChild<QLineEdit*>(QStringLiteral("txtSubUrl"))->setText(QStringLiteral("rtsp://x/y"));
      d.findChild<QPushButton*>(QStringLiteral("cmdGo"))->click();
    }));
    QCOMPARE(dialogs.messages(), QStringList{kDuplicate});
    QVERIFY(list.store().find(QStringLiteral("http://b/1.jpg")));
    QCOMPARE(ini.toBytes(), stored);
  }

  void typedCategoryIsTakenAsTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::newRow("shorter than a category") << "Sight"
                                             << "Sight/Boston, MA";
    QTest::newRow("a category") << "Sights"
                                << "Sights/Boston, MA";
    QTest::newRow("other case") << "sights"
                                << "sights/Boston, MA";
  }
  void typedCategoryIsTakenAsTyped() {
    QFETCH(QString, typed);
    QFETCH(QString, after);
    writeFile(listPath(), kTwoCams);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.select(list.store().find(QStringLiteral("http://b/1.jpg")));
    QVERIFY(editSelected(list, [&](CamPropertiesDialog& d) {
      auto* box = d.findChild<QComboBox*>(QStringLiteral("cmbCat"));
      box->lineEdit()->clear();
      // Completion only works in the box that has the keyboard.
      QVERIFY(QTest::qWaitForWindowActive(&d));
      box->setFocus();
      QTRY_VERIFY(box->lineEdit()->hasFocus());
      QTest::keyClicks(box->lineEdit(), typed);
      QCOMPARE(box->currentText(), typed);
      d.findChild<QPushButton*>(QStringLiteral("cmdGo"))->click();
    }));
    QVERIFY(cams(list).contains(after));
  }

  // The properties dialog takes a stream address byte for byte, and refuses
  // one with an extra header, staying open.
  void propertiesTakeStreams_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("taken");
    QTest::newRow("rtsp") << "rtsp://10.0.0.5:8554/live?channel=1"
                          << "" << true;
    QTest::newRow("rtsps with a user") << "rtsps://admin@cam.local/Streaming/101"
                                       << "" << true;
    QTest::newRow("rtsp with a header") << "rtsp://cam/live"
                                        << "Cookie: a=1" << false;
  }
  void propertiesTakeStreams() {
    QFETCH(QString, url);
    QFETCH(QString, extra);
    QFETCH(bool, taken);
    writeFile(listPath(), kTwoCams);
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.select(list.store().find(QStringLiteral("http://b/1.jpg")));
    bool stayedOpen = false;
    QVERIFY(editSelected(list, [&](CamPropertiesDialog& d) {
      d.findChild<QLineEdit*>(QStringLiteral("txtUrl"))->setText(url);
      d.findChild<QPlainTextEdit*>(QStringLiteral("txtExtra"))->setPlainText(extra);
      d.findChild<QPushButton*>(QStringLiteral("cmdGo"))->click();
      stayedOpen = d.isVisible();
    }));
    QCOMPARE(stayedOpen, !taken);
    QCOMPARE(bool(list.store().find(url)), taken);
    QCOMPARE(bool(list.store().find(QStringLiteral("http://b/1.jpg"))), !taken);
    QCOMPARE(dialogs.messages(),
             taken ? QStringList()
                   : QStringList{"An RTSP stream takes no extra header. Please clear the Extra "
                                 "Header box."});
  }

  // A cam whose new address is another cam's must not be lost.
  void updateToATakenUrlPutsTheCamBack() {
    writeFile(listPath(), kTwoCams.chopped(2) +
                              "\xff"
                              "Cities\xff"
                              "Last\xffhttp://b/3.jpg\r\n");
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.SaveFile();
    const QByteArray saved = readFile(listPath());
    QCOMPARE(int(list.store().camCount()), 3);
    list.select(list.store().find(QStringLiteral("http://b/1.jpg")));
    QVERIFY(editSelected(list, [](CamPropertiesDialog& d) {
      d.findChild<QComboBox*>(QStringLiteral("cmbCat"))->setCurrentText(QStringLiteral("Other"));
      d.findChild<QLineEdit*>(QStringLiteral("txtUrl"))->setText(QStringLiteral("http://b/3.jpg"));
      d.findChild<QPushButton*>(QStringLiteral("cmdGo"))->click();
    }));
    QCOMPARE(dialogs.messages(), QStringList{kDuplicate});
    QCOMPARE(cams(list), (QStringList{"Cities/Boston, MA", "Sights/Big Ben", "Cities/Last"}));
    QCOMPARE(list.store().find(QStringLiteral("http://b/1.jpg"))->row, 0);
    QCOMPARE(list.selectedNode(), list.store().find(QStringLiteral("http://b/1.jpg")));
    list.SaveFile();
    QCOMPARE(readFile(listPath()), saved);
  }

  // The properties dialog shows a cam's login in its own boxes and keeps the
  // password out of the list and its file.
  void editLogin_data() {
    QTest::addColumn<QString>("stored");  // the cam's URL field before
    QTest::addColumn<QString>("shownUser");
    QTest::addColumn<QString>("url");  // typed into the boxes
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("key");     // the cam's URL field after
    QTest::addColumn<QString>("id");      // a name in the keyring
    QTest::addColumn<QString>("secret");  // what the keyring then holds under it
    // clang-format off
    QTest::newRow("login in the boxes")
        << "http://b/1.jpg" << "" << "http://cam:81/s.jpg" << "admin" << "pw1"
        << "http://admin@cam:81/s.jpg" << "http://admin@cam:81" << "pw1";
    QTest::newRow("typed into the address")
        << "http://b/1.jpg" << "" << "http://root:t%40p@cam/s.jpg" << "ignored" << "ignored"
        << "http://root@cam/s.jpg" << "http://root@cam:80" << "t@p";
    QTest::newRow("user kept, password unchanged")
        << "http://admin@cam/s.jpg" << "admin" << "http://cam/s.jpg" << "admin" << ""
        << "http://admin@cam/s.jpg" << "http://admin@cam:80" << "old";
    QTest::newRow("login removed")
        << "http://admin@cam/s.jpg" << "admin" << "http://cam/s.jpg" << "" << ""
        << "http://cam/s.jpg" << "http://admin@cam:80" << "old";
    // clang-format on
  }
  void editLogin() {
    QFETCH(QString, stored);
    QFETCH(QString, shownUser);
    QFETCH(QString, key);
    MemoryPasswordStore store;
    store.secrets.insert(QStringLiteral("http://admin@cam:80"), QStringLiteral("old"));
    Passwords passwords(&store);
    Passwords::setInstance(&passwords);
    writeFile(listPath(),
              "Cities\xff"
              "Cam\xff" +
                  stored.toLatin1() + "\r\n");
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.select(list.store().find(stored));
    QVERIFY(editSelected(list, [&](CamPropertiesDialog& d) {
      auto* urlBox = d.findChild<QLineEdit*>(QStringLiteral("txtUrl"));
      auto* userBox = d.findChild<QLineEdit*>(QStringLiteral("txtUser"));
      auto* passwordBox = d.findChild<QLineEdit*>(QStringLiteral("txtPassword"));
      QCOMPARE(urlBox->text(), userinfo::split(stored).bare);
      QCOMPARE(userBox->text(), shownUser);
      QCOMPARE(passwordBox->text(), QString());
      QCOMPARE(passwordBox->echoMode(), QLineEdit::Password);
      QFETCH(QString, url);
      QFETCH(QString, user);
      QFETCH(QString, password);
      urlBox->setText(url);
      userBox->setText(user);
      passwordBox->setText(password);
      d.findChild<QPushButton*>(QStringLiteral("cmdGo"))->click();
    }));
    Passwords::setInstance(nullptr);
    QVERIFY(list.store().find(key));
    QFETCH(QString, id);
    QFETCH(QString, secret);
    QCOMPARE(store.secrets.value(id), secret);
    list.SaveFile();
    QVERIFY(!readFile(listPath()).contains(secret.toLatin1()));
  }

  // A list file or an import with "user:password@" keeps "user@" only.
  void loadedPasswordsMoveToTheKeyring() {
    MemoryPasswordStore keyring;
    Passwords passwords(&keyring);
    Passwords::setInstance(&passwords);
    writeFile(listPath(),
              "Cities\xff"
              "Cam\xffhttp://admin:s3cret@cam/a.jpg\x01"
              "Cookie: a@b:c\r\n");
    ScriptedDialogs dialogs;
    CamList list;
    list.LoadFile();
    list.SaveFile();
    Passwords::setInstance(nullptr);
    QCOMPARE(readFile(listPath()), QByteArray("Cities\xff"
                                              "Cam\xffhttp://admin@cam/a.jpg\x01"
                                              "Cookie: a@b:c\r\n"));
    QCOMPARE(keyring.secrets.value(QStringLiteral("http://admin@cam:80")),
             QStringLiteral("s3cret"));
  }
};

QTEST_MAIN(TestCamList)
#include "tst_camlist.moc"
