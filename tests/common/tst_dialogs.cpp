#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

#include "common/Dialogs.h"

// The real message box behind Dialogs::choice, answered as a user would.
class TestDialogs : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void qtFilterFromPipeForm_data() {
    QTest::addColumn<QString>("pipeForm");
    QTest::addColumn<QString>("qtForm");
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
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
