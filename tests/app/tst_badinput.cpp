#include <QDir>
#include <QFile>
#include <QtTest>

#include "app/MainWindow.h"
#include "common/ProgramDir.h"
#include "support/ScriptedDialogs.h"

namespace {

constexpr qint64 kLimit = 16 * 1024 * 1024;  // both files' size limit

// A list.dat past the limit: "First" at its head, long records after it.
QByteArray oversizedList() {
  QByteArray bytes =
      "Cams\xff"
      "First\xffhttp://a.example/first.jpg\r\n";
  const QByteArray query(4000, 'q');
  for (int i = 0; bytes.size() <= kLimit + 4096; ++i)
    bytes +=
        "Cams\xff"
        "Cam " +
        QByteArray::number(i) + "\xffhttp://a.example/" + QByteArray::number(i) + ".jpg?" + query +
        "\r\n";
  return bytes;
}

QByteArray oversizedPrefs() {
  QByteArray bytes = "[VIEW]\r\nLIST=False\r\n";
  bytes += QByteArray(kLimit, ';') + "\r\n";
  return bytes;
}

}  // namespace

// A pref.ini or list.dat that cannot be read whole: the program starts with
// what it could read, says so once after the window shows, and leaves the
// file as it found it.
class TestBadInput : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void startsTellsOnceAndKeepsTheFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");  // empty: a folder in the file's place
    QTest::addColumn<QString>("readCam");   // a cam the list must hold anyway
    QTest::newRow("list.dat too large") << "list.dat" << oversizedList() << "First";
    QTest::newRow("list.dat unreadable") << "list.dat" << QByteArray() << "";
    QTest::newRow("pref.ini too large") << "pref.ini" << oversizedPrefs() << "Kept";
    QTest::newRow("pref.ini unreadable") << "pref.ini" << QByteArray() << "Kept";
  }
  void startsTellsOnceAndKeepsTheFile() {
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readCam);
    QDir(programdir::path()).removeRecursively();
    QDir().mkpath(programdir::path());
    const QString path = programdir::file(file);
    if (file != "list.dat") {
      QFile list(programdir::file("list.dat"));
      QVERIFY(list.open(QIODevice::WriteOnly));
      list.write("Cams\xffKept\xffhttp://a.example/kept.jpg\r\n");
    }
    if (bytes.isEmpty()) {
      QVERIFY(QDir().mkpath(path));
    } else {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QCOMPARE(f.write(bytes), bytes.size());
    }

    ScriptedDialogs dialogs;
    {
      MainWindow window;
      window.Form_Load(std::nullopt);
      window.show();
      QVERIFY(dialogs.messages().isEmpty());  // not before the window shows
      QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages().size(), 1, 20000);
      QVERIFY2(dialogs.messages()[0].contains(file), qPrintable(dialogs.messages()[0]));
      if (!readCam.isEmpty()) QVERIFY(!window.camList()->ReturnUrlViaName(readCam).isEmpty());
      window.endProgram();
    }
    QCOMPARE(dialogs.messages().size(), 1);
    if (bytes.isEmpty()) {
      QVERIFY(QFileInfo(path).isDir());
    } else {
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QVERIFY(f.readAll() == bytes);
    }
  }
};

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
