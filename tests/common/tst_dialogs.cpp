/*
 * Drives the real Qt dialogs without a user. A dialog call blocks in its own event loop, so a test
 * first queues a zero timer that finds the active modal window, reads it and answers it, and then
 * makes the call and checks the result. The last used folder is shared by the file dialogs, so
 * init clears it. Two more tables check the plain string work on filters and extensions, with no
 * dialog open.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "common/Dialogs.h"

// The real dialogs: the message box behind choice, and where file dialogs
// open and what they tell of the choice.
class TestDialogs : public QObject {
  Q_OBJECT

  // Runs answer on the file dialog once it is open.
  static void whenOpen(const std::function<void(QFileDialog*)>& answer) {
    // Must be queued before the dialog is opened: the timer fires inside the dialog's event loop,
    // when this function has already returned, so answer is copied.
    QTimer::singleShot(0, [answer] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      answer(dialog);
    });
  }

 private Q_SLOTS:
  void init() { Dialogs::setLastFolder(QString()); }

  void qtFilterFromPipeForm_data() {
    QTest::addColumn<QString>("pipeForm");
    QTest::addColumn<QString>("qtForm");
    // The pipe form is pairs of label and patterns. Here the label writes them with a comma, not
    // as the pattern list does, so the list is added in Qt's form with spaces.
    QTest::newRow("patterns written differently")
        << QStringLiteral("Image Files (*.bmp,*.jpg)|*.bmp;*.jpg|All|*.*")
        << QStringLiteral("Image Files (*.bmp,*.jpg) (*.bmp *.jpg);;All (*.*)");
    QTest::newRow("patterns already named")
        << QStringLiteral("Bitmap (*.bmp)|*.bmp|GIF (*.gif)|*.gif|JPEG (*.jpg)|*.jpg|")
        << QStringLiteral("Bitmap (*.bmp);;GIF (*.gif);;JPEG (*.jpg)");
    QTest::newRow("one filter, trailing bar") << QStringLiteral("Zipped Cam List (*.zip)|*.zip|")
                                              << QStringLiteral("Zipped Cam List (*.zip)");
    QTest::newRow("other patterns in parentheses")
        << QStringLiteral("Movie (*.ovm)|*.mov|") << QStringLiteral("Movie (*.ovm) (*.mov)");
  }

  void qtFilterFromPipeForm() {
    QFETCH(QString, pipeForm);
    QFETCH(QString, qtForm);
    QCOMPARE(Dialogs::toQtFilter(pipeForm), qtForm);
  }

  void choiceAnswersWithTheButtonsIndex_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");
    QTest::newRow("first button") << "choice0" << 0;
    QTest::newRow("middle button") << "choice1" << 1;
    QTest::newRow("last button") << "choice2" << 2;
    // Escape and closing the window answer with the last button, here Exit Without Saving.
    QTest::newRow("Escape") << "escape" << 2;
    QTest::newRow("closed") << "close" << 2;
  }
  void choiceAnswersWithTheButtonsIndex() {
    QFETCH(QString, action);
    QString seenText;
    QStringList seenButtons;
    QTimer::singleShot(0, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      // Texts are noted before the box is answered, and compared after choice has returned. The
      // buttons are found by object name, choice plus their index.
      seenText = box->text();
      for (const char* name : {"choice0", "choice1", "choice2"})
        if (auto* b = box->findChild<QAbstractButton*>(QLatin1String(name)))
          seenButtons << b->text();
      if (action == QLatin1String("escape"))
        QTest::keyClick(box, Qt::Key_Escape);
      else if (action == QLatin1String("close"))
        box->close();
      else
        box->findChild<QAbstractButton*>(action)->click();
    });
    const int answer = Dialogs::instance().choice(
        nullptr, QStringLiteral("Could not save x: No space left on device."),
        QStringLiteral("Ovisto"), Dialogs::Icon::Critical,
        {QStringLiteral("Retry"), QStringLiteral("Skip"), QStringLiteral("Exit Without Saving")});
    QTEST(answer, "answer");
    QCOMPARE(seenText, QStringLiteral("Could not save x: No space left on device."));
    QCOMPARE(seenButtons, (QStringList{"Retry", "Skip", "Exit Without Saving"}));
  }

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
      // accept is protected in QFileDialog but public in QDialog. It is virtual, so the call
      // through the base still runs the file dialog's own version.
      static_cast<QDialog*>(d)->accept();  // as the dialog's Save or Open button
    });
    const Dialogs::SaveChoice choice = Dialogs::instance().saveFileAs(
        nullptr, QStringLiteral("Save As"),
        QStringLiteral("Bitmap (*.bmp)|*.bmp|GIF (*.gif)|*.gif|JPEG (*.jpg)|*.jpg|"));
    QCOMPARE(openedIn, QDir(last.path()).absolutePath());
    // saveFileAs gives the name as typed, with no extension, and the filter's index beside it.
    // Dialogs::withFilterExtension can add the one that fits.
    QCOMPARE(QFileInfo(choice.path).fileName(), QStringLiteral("snap1"));
    QCOMPARE(choice.filterIndex, index);
  }

  void everyDialogRemembersItsFolder() {
    QTemporaryDir first, second;
    QFile file(second.filePath(QStringLiteral("cams.zip")));
    // The file must exist, as the open dialog below accepts only files that are there. clip.ovm is
    // a new name to save under and need not.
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
    // The filter has four entries, 0 to 3. Entry 1 lists *.gif and *.giff, and the first is the
    // one added.
    QTest::newRow("added") << "/d/snap1" << 1 << "/d/snap1.gif";
    QTest::newRow("first entry") << "/d/snap1" << 0 << "/d/snap1.bmp";
    QTest::newRow("has one") << "/d/snap1.png" << 1 << "/d/snap1.png";
    QTest::newRow("trailing dot") << "/d/snap1." << 2 << "/d/snap1.jpg";
    QTest::newRow("dot in the folder") << "/d.x/snap1" << 1 << "/d.x/snap1.gif";
    // The leading dot marks a hidden file and does not start an extension, so .gif is still added.
    QTest::newRow("hidden file") << "/d/.snap" << 1 << "/d/.snap.gif";
    QTest::newRow("index unknown") << "/d/snap1" << -1 << "/d/snap1";
    // The bar at the end of the filter does not open a fifth entry, so 4 is out of range and the
    // path stays as it was.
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

// The dialogs are widgets and need a QApplication, which this macro makes; the guiless one would
// not do.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
