#include <QtTest>

#include "common/Dialogs.h"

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
};

QTEST_GUILESS_MAIN(TestDialogs)
#include "tst_dialogs.moc"
