#include <QDir>
#include <QMenu>
#include <QtTest>

#include "app/RecordingMenu.h"
#include "camlist/CamTreeModel.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "record/RecordingsWindow.h"
#include "support/MainWindowTest.h"

// Recording as the main window offers it, kept across restarts.
class TestRecordingMenu : public QObject {
  Q_OBJECT

  const QString m_url = QStringLiteral("127.0.0.1:9/harbour.jpg");

  static QAction* recordAction(MainWindow& window) {
    auto* a = window.camList()->menu()->findChild<QAction*>(QStringLiteral("mnuRecord"));
    if (!a) qFatal("no mnuRecord");
    return a;
  }

 private Q_SLOTS:
  void init() { QDir(programdir::path()).removeRecursively(); }

  void recordToggleIsKeptInPrefIni() {
    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    window->camList()->AddCam(QStringLiteral("Harbour"), m_url, QStringLiteral("Cities"));
    window->camList()->select(window->camList()->store().find(m_url));
    QMenu* menu = window->camList()->menu();
    Q_EMIT menu->aboutToShow();
    QAction* record = recordAction(*window);
    QVERIFY(record->isVisible());
    QVERIFY(!record->isChecked());
    CamTreeModel* model = window->camList()->model();
    const QModelIndex item = model->indexOf(window->camList()->store().find(m_url));
    const QImage plain =
        model->data(item, Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    record->trigger();
    QVERIFY(window->recording()->service().isRecording(m_url));
    // The red mark on the tree item, and the state in its tooltip.
    QVERIFY(model->isMarked(m_url));
    const QImage marked =
        model->data(item, Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    QVERIFY(marked != plain);
    const QColor dot = marked.pixelColor(12, 12);
    QVERIFY2(dot.red() > 150 && dot.green() < 80, qPrintable(dot.name()));
    QVERIFY(model->data(item, Qt::ToolTipRole).toString().endsWith(QStringLiteral("\nRecording")));
    const IniFile ini = IniFile::load(programdir::file(QStringLiteral("pref.ini")));
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("COUNT")), QStringLiteral("1"));
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("NAME[0]")),
             QStringLiteral("Harbour"));
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("URL[0]")), m_url);
    window->close();
    window.reset();

    // The next start records it again, and the menu shows it ticked.
    startMainWindow(window);
    QVERIFY(window->recording()->service().isRecording(m_url));
    window->camList()->select(window->camList()->store().find(m_url));
    Q_EMIT window->camList()->menu()->aboutToShow();
    QVERIFY(recordAction(*window)->isChecked());
    recordAction(*window)->trigger();  // off
    QVERIFY(!window->recording()->service().isRecording(m_url));
    QVERIFY(!window->camList()->model()->isMarked(m_url));
    QCOMPARE(IniFile::load(programdir::file(QStringLiteral("pref.ini")))
                 .value(QStringLiteral("RECORD"), QStringLiteral("COUNT")),
             QStringLiteral("0"));
  }

  void recordingsWindowOpensFromOptions() {
    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    menuAction(*window, "mnuOptRecordings")->trigger();
    auto* recordings = window->findChild<RecordingsWindow*>(QStringLiteral("frmRecordings"));
    QVERIFY(recordings);
    QVERIFY(recordings->isVisible());
    QCOMPARE(recordings->windowTitle(), QStringLiteral("Recordings"));
  }
};

QTEST_MAIN(TestRecordingMenu)
#include "tst_recordingmenu.moc"
