#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "common/Dialogs.h"

// The real file dialogs: where they open, and what they tell of the choice.
class TestDialogs : public QObject {
  Q_OBJECT

  // Runs answer on the file dialog once it is open.
  static void whenOpen(const std::function<void(QFileDialog*)>& answer) {
    QTimer::singleShot(0, [answer] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      answer(dialog);
    });
  }

 private Q_SLOTS:
  void init() { Dialogs::setLastFolder(QString()); }

  void saveDialogOpensInTheLastFolderAndTellsTheFilter_data() {
    QTest::addColumn<QString>("filterName");
    QTest::addColumn<int>("index");
    QTest::newRow("first") << "Bitmap (*.bmp)" << 0;
    QTest::newRow("GIF") << "GIF (*.gif)" << 1;
    QTest::newRow("last") << "JPEG (*.jpg)" << 2;
  }
  void saveDialogOpensInTheLastFolderAndTellsTheFilter() {
    QFETCH(QString, filterName);
    QFETCH(int, index);
    QTemporaryDir last;
    Dialogs::setLastFolder(last.path());
    QString openedIn;
    whenOpen([&](QFileDialog* d) {
      openedIn = d->directory().absolutePath();
      d->selectNameFilter(filterName);
      d->selectFile(QStringLiteral("snap1"));
      static_cast<QDialog*>(d)->accept();  // as the dialog's Save or Open button
    });
    const Dialogs::SaveChoice choice = Dialogs::instance().saveFileAs(
        nullptr, QStringLiteral("Save As"),
        QStringLiteral("Bitmap (*.bmp)|*.bmp|GIF (*.gif)|*.gif|JPEG (*.jpg)|*.jpg|"));
    QCOMPARE(openedIn, QDir(last.path()).absolutePath());
    QCOMPARE(QFileInfo(choice.path).fileName(), QStringLiteral("snap1"));
    QCOMPARE(choice.filterIndex, index);
  }

  void everyDialogRemembersItsFolder() {
    QTemporaryDir first, second;
    QFile file(second.filePath(QStringLiteral("cams.zip")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    whenOpen([&](QFileDialog* d) {
      d->selectFile(first.filePath(QStringLiteral("clip.ovm")));
      static_cast<QDialog*>(d)->accept();  // as the dialog's Save or Open button
    });
    QVERIFY(!Dialogs::instance()
                 .saveFile(nullptr, QStringLiteral("Save As"),
                           QStringLiteral("Ovisto Movie (*.ovm)|*.ovm|"))
                 .isEmpty());
    QCOMPARE(Dialogs::lastFolder(), QDir(first.path()).absolutePath());

    QString openedIn;
    whenOpen([&](QFileDialog* d) {
      openedIn = d->directory().absolutePath();
      d->selectFile(file.fileName());
      static_cast<QDialog*>(d)->accept();  // as the dialog's Save or Open button
    });
    QCOMPARE(Dialogs::instance().openFile(nullptr, QStringLiteral("Open"),
                                          QStringLiteral("Zipped Cam List (*.zip)|*.zip|")),
             file.fileName());
    QCOMPARE(openedIn, QDir(first.path()).absolutePath());
    QCOMPARE(Dialogs::lastFolder(), QDir(second.path()).absolutePath());

    // Cancelled, nothing changes.
    whenOpen([](QFileDialog* d) { d->reject(); });
    QCOMPARE(Dialogs::instance().openFile(nullptr, QStringLiteral("Open"), QString()), QString());
    QCOMPARE(Dialogs::lastFolder(), QDir(second.path()).absolutePath());
  }

  void extensionOfTheChosenFilter_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("result");
    QTest::newRow("added") << "/d/snap1" << 1 << "/d/snap1.gif";
    QTest::newRow("first entry") << "/d/snap1" << 0 << "/d/snap1.bmp";
    QTest::newRow("has one") << "/d/snap1.png" << 1 << "/d/snap1.png";
    QTest::newRow("trailing dot") << "/d/snap1." << 2 << "/d/snap1.jpg";
    QTest::newRow("dot in the folder") << "/d.x/snap1" << 1 << "/d.x/snap1.gif";
    QTest::newRow("hidden file") << "/d/.snap" << 1 << "/d/.snap.gif";
    QTest::newRow("index unknown") << "/d/snap1" << -1 << "/d/snap1";
    QTest::newRow("index past the end") << "/d/snap1" << 4 << "/d/snap1";
    QTest::newRow("all files") << "/d/snap1" << 3 << "/d/snap1";
    QTest::newRow("cancelled") << "" << 1 << "";
  }
  void extensionOfTheChosenFilter() {
    QFETCH(QString, path);
    QFETCH(int, index);
    QFETCH(QString, result);
    const QString filter =
        QStringLiteral("Bitmap (*.bmp)|*.bmp|GIF (*.gif)|*.gif;*.giff|JPEG (*.jpg)|*.jpg|All|*.*|");
    QCOMPARE(Dialogs::withFilterExtension(path, filter, index), result);
  }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
