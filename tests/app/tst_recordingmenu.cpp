/*
 * Drives a whole main window through its own menu actions and checks that the places which show or
 * keep recording agree: the recording service, the mark in the cam tree, the wall tile, the viewer
 * and the RECORD section of pref.ini. Each test starts a fresh window on an emptied program folder
 * and steers it by finding actions and fields by object name. Menus are not popped up; emitting
 * aboutToShow stands in for opening one, and the tick or enabled state is read after that.
 */
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "app/RecordingMenu.h"
#include "camlist/CamTreeModel.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "record/RecordingsWindow.h"
#include "support/MainWindowTest.h"
#include "support/PictureFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/ViewerParts.h"
#include "viewer/RefreshMenu.h"
#include "viewer/TextStrip.h"
#include "wall/TileFeed.h"
#include "wall/WallTile.h"
#include "wall/WallWindow.h"

// Recording as the main window offers it, kept across restarts.
class TestRecordingMenu : public QObject {
  Q_OBJECT

  const QString m_url = QStringLiteral("127.0.0.1:9/harbour.jpg");

  // Looks the action up by object name and stops the whole run when it is absent, so callers can
  // use the result without a null check. QVERIFY would not compile here: it leaves with a plain
  // return, and this function returns a value.
  static QAction* recordAction(MainWindow& window) {
    auto* a = window.camList()->menu()->findChild<QAction*>(QStringLiteral("mnuRecord"));
    if (!a) qFatal("no mnuRecord");
    return a;
  }

 private Q_SLOTS:
  // Qt Test calls this before each test function. With the program folder gone there is no
  // pref.ini left from the test before, so a test that needs a file in place before the window
  // starts has to make the folder again itself.
  void init() { QDir(programdir::path()).removeRecursively(); }

  void recordToggleIsKeptInPrefIni() {
    // Held by pointer because the test destroys this window and starts a second one in the same
    // variable.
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
    // Drawn before the toggle as the picture to compare with. The same index is used again
    // afterwards, which works only while toggling leaves the tree's rows in place.
    const QImage plain =
        model->data(item, Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    record->trigger();
    QVERIFY(window->recording()->service().isRecording(m_url));
    // The red mark on the tree item, and the state in its tooltip.
    QVERIFY(model->isMarked(m_url));
    const QImage marked =
        model->data(item, Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    QVERIFY(marked != plain);
    // Pixel (12, 12) of the 16 by 16 icon lies in its lower right quarter. Limits on red and green
    // are used rather than one exact colour, so a change of shade passes but a missing mark does
    // not.
    const QColor dot = marked.pixelColor(12, 12);
    QVERIFY2(dot.red() > 150 && dot.green() < 80, qPrintable(dot.name()));
    QVERIFY(model->data(item, Qt::ToolTipRole).toString().endsWith(QStringLiteral("\nRecording")));
    // Read while the window is still open: the toggle itself must have written the file, not the
    // closing of the window.
    const IniFile ini = IniFile::load(programdir::file(QStringLiteral("pref.ini")));
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("COUNT")), QStringLiteral("1"));
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("NAME[0]")),
             QStringLiteral("Harbour"));
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("URL[0]")), m_url);
    // The first window is closed and destroyed before the second starts, so whatever the second
    // one knows of this recording has to come from disk.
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
    // Switching off is written at once too. The check goes by COUNT, which falls from 1 to 0.
    QCOMPARE(IniFile::load(programdir::file(QStringLiteral("pref.ini")))
                 .value(QStringLiteral("RECORD"), QStringLiteral("COUNT")),
             QStringLiteral("0"));
  }

  // A wall tile records from its own menu and carries the red mark; a paused
  // recording shows on the tile and on the viewer's status line.
  void tileRecordsAndShowsPausedState() {
    // The recordings folder would sit under a file: it cannot be made.
    QVERIFY(QDir().mkpath(programdir::path()));
    // A plain file where a folder is needed makes creation fail whatever rights the user has,
    // which is more dependable than a write-protected folder.
    QFile blocker(programdir::file(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly) && blocker.write("x") == 1);
    blocker.close();
    // The setting has to be on disk before startMainWindow, since the test does not set the folder
    // again once the window runs.
    IniFile ini;
    ini.setValue(QStringLiteral("RECORD"), QStringLiteral("FOLDER"),
                 blocker.fileName() + QStringLiteral("/recordings"));
    QVERIFY(ini.save(programdir::file(QStringLiteral("pref.ini"))));

    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    window->camList()->AddCam(QStringLiteral("Harbour"), m_url, QStringLiteral("Cities"));
    Q_EMIT window->camList()->ShowAsWall({{QStringLiteral("Harbour"), m_url}});
    QVERIFY(window->wall());
    QCOMPARE(window->wall()->tiles().size(), 1);
    WallTile* tile = window->wall()->tiles()[0];
    // A fixed size makes the sampled pixel known: 160 - 9 = 151 across and 120 - 9 = 111 down,
    // near the lower right corner.
    tile->resize(160, 120);
    auto* record = tile->findChild<QAction*>(QStringLiteral("mnuTileRecord"));
    QVERIFY(record);
    QCOMPARE(record->text(), QStringLiteral("Record"));
    QVERIFY(!record->isChecked());
    QVERIFY(!tile->recordMark());
    // Shows that the spot is not red to begin with; otherwise the same sample after the toggle
    // would prove nothing.
    const QColor before = tile->grab().toImage().pixelColor(160 - 9, 120 - 9);
    QVERIFY(before.red() < 150);

    record->trigger();
    QVERIFY(window->recording()->service().isRecording(m_url));
    QVERIFY(record->isChecked());
    QVERIFY(tile->recordMark());
    const QColor dot = tile->grab().toImage().pixelColor(160 - 9, 120 - 9);
    QVERIFY2(dot.red() > 150 && dot.green() < 80, qPrintable(dot.name()));
    QCOMPARE(IniFile::load(programdir::file(QStringLiteral("pref.ini")))
                 .value(QStringLiteral("RECORD"), QStringLiteral("URL[0]")),
             m_url);
    // The tree's menu agrees.
    window->camList()->select(window->camList()->store().find(m_url));
    Q_EMIT window->camList()->menu()->aboutToShow();
    QVERIFY(recordAction(*window)->isChecked());

    // The viewer shows the cam; its next picture cannot be written.
    window->cam()->setUrl(m_url);
    // The picture goes straight to the recorder, so no fetch from the network is needed. It is a
    // valid JPEG, which leaves the folder as the reason for the failure.
    window->recording()->service().recorder(m_url)->picture(picturefiles::jpeg(16, 16, 1),
                                                            QDateTime::currentDateTime());
    // Only the start of the message is compared, because the path that follows differs from
    // machine to machine.
    const QString paused = QStringLiteral("Recording paused: cannot write to ");
    // Written on the recorder's worker: the outcome follows.
    QTRY_VERIFY2_WITH_TIMEOUT(tile->stateText().contains(paused), qPrintable(tile->stateText()),
                              20000);
    // Checked without waiting: once the tile shows the pause, the viewer's line must show it as
    // well.
    QVERIFY2(viewerparts::lbl(*window->cam())->Tag().contains(paused),
             qPrintable(viewerparts::lbl(*window->cam())->Tag()));
    // Paused still counts as recording, so the mark stays until the user switches it off.
    QVERIFY(window->camList()->model()->isMarked(m_url));

    // Off from the tile: the mark and the paused text go.
    record->trigger();
    QVERIFY(!window->recording()->service().isRecording(m_url));
    QVERIFY(!tile->recordMark());
    QVERIFY(!tile->stateText().contains(paused));
    QVERIFY(!window->camList()->model()->isMarked(m_url));
  }

  // Record in the viewer's Timer menu records the cam in view.
  void viewerMenuRecordsTheCamInView() {
    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    window->camList()->AddCam(QStringLiteral("Harbour"), m_url, QStringLiteral("Cities"));
    RefreshMenu* menu = viewerparts::mnuTmr(*window->cam());
    auto* record = menu->findChild<QAction*>(QStringLiteral("mnuTmrRecord"));
    QVERIFY(record);
    QCOMPARE(record->text(), QStringLiteral("Record"));
    // The enabled state is worked out as the menu opens, so the signal is sent again after each
    // change before the action is looked at.
    Q_EMIT menu->aboutToShow();
    QVERIFY(!record->isEnabled());  // no cam in view

    window->cam()->setUrl(m_url);
    Q_EMIT menu->aboutToShow();
    QVERIFY(record->isEnabled());
    QVERIFY(!record->isChecked());
    record->trigger();
    QVERIFY(window->recording()->service().isRecording(m_url));
    QVERIFY(window->camList()->model()->isMarked(m_url));
    const IniFile ini = IniFile::load(programdir::file(QStringLiteral("pref.ini")));
    // The viewer was given only the URL. The name Harbour can come only from the cam list entry
    // with the same URL.
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("NAME[0]")),
             QStringLiteral("Harbour"));
    // The refresh period's tick is not disturbed.
    QVERIFY(menu->ticked() > 0);
    Q_EMIT menu->aboutToShow();
    QVERIFY(record->isChecked());
    record->trigger();
    QVERIFY(!window->recording()->service().isRecording(m_url));
  }

  // The recordings folder and the budget, set from the Options menu.
  void settingsSetFolderAndBudget() {
    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    // The dialog is looked up right after the trigger, so the action has to return while the
    // dialog is still open. One that blocked until closed would hang the test here.
    menuAction(*window, "mnuOptRecordSettings")->trigger();
    auto* dialog = window->findChild<QDialog*>(QStringLiteral("frmRecordSettings"));
    QVERIFY(dialog);
    auto* folder = dialog->findChild<QLineEdit*>(QStringLiteral("txtRecordFolder"));
    auto* days = dialog->findChild<QSpinBox*>(QStringLiteral("spnRecordDays"));
    auto* gb = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("spnRecordGB"));
    QVERIFY(folder && days && gb);
    // The defaults.
    QVERIFY(folder->text().isEmpty());
    QCOMPARE(days->value(), 30);
    QCOMPARE(gb->value(), 5.0);

    // A folder that cannot be made keeps the dialog open and says so.
    ScriptedDialogs dialogs;
    // Opening this file needs the program folder, which init removed; it has to exist again once
    // the window has started.
    QFile blocker(programdir::file(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly) && blocker.write("x") == 1);
    blocker.close();
    folder->setText(blocker.fileName() + QStringLiteral("/rec"));
    dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    QVERIFY(dialog->isVisible());
    // Exactly one message, and the click has returned by now, so the refusal is reported during
    // the click itself.
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messages()[0].startsWith(QStringLiteral("Cannot create the folder ")));

    // The test does not create this folder, so OK has to accept one that does not exist yet.
    const QString chosen = programdir::file(QStringLiteral("elsewhere"));
    folder->setText(chosen);
    // Both values differ from the defaults of 30 and 5.0, so a field that was not stored would
    // show up below. The 1.5 also pins the decimal point written to the file.
    days->setValue(7);
    gb->setValue(1.5);
    dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    QCOMPARE(window->recording()->service().list().root(), chosen);
    QCOMPARE(window->recording()->service().list().days, 7);
    const IniFile ini = IniFile::load(programdir::file(QStringLiteral("pref.ini")));
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("FOLDER")), chosen);
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("DAYS")), QStringLiteral("7"));
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("GB")), QStringLiteral("1.5"));
  }

  // Browse asks for a folder, opening where recordings go now; the one picked
  // goes into the field, a cancel changes nothing.
  void browsePicksTheFolder() {
    std::unique_ptr<MainWindow> window;
    startMainWindow(window);
    ScriptedDialogs dialogs;
    menuAction(*window, "mnuOptRecordSettings")->trigger();
    auto* dialog = window->findChild<QDialog*>(QStringLiteral("frmRecordSettings"));
    QVERIFY(dialog);
    auto* folder = dialog->findChild<QLineEdit*>(QStringLiteral("txtRecordFolder"));
    auto* browse = dialog->findChild<QPushButton*>(QStringLiteral("cmdRecordBrowse"));
    QVERIFY(folder && browse);

    // The test sets no folder, so this is the default place, and the first folder dialog is
    // expected to open in it.
    const QString recordings = programdir::file(QStringLiteral("recordings"));
    const QString chosen = programdir::file(QStringLiteral("picked"));
    QVERIFY(QDir().mkpath(recordings) && QDir().mkpath(chosen));
    // One answer is queued for two clicks on Browse. The second click finds the queue empty, which
    // plays the part of a cancel.
    dialogs.folders.enqueue(chosen);
    browse->click();
    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].kind, QStringLiteral("folder"));
    QCOMPARE(dialogs.calls[0].text, recordings);
    // The field may show the path with the platform's own separators, so it is turned back to
    // forward slashes before comparing.
    QCOMPARE(QDir::fromNativeSeparators(folder->text()), chosen);

    // Cancelled: the field keeps the folder, and the next dialog opens in it.
    browse->click();
    QCOMPARE(dialogs.calls.size(), 2);
    QCOMPARE(dialogs.calls[1].text, chosen);
    QCOMPARE(QDir::fromNativeSeparators(folder->text()), chosen);

    // Browse fills only the field; the service and pref.ini are checked after OK.
    dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    QCOMPARE(window->recording()->service().list().root(), chosen);
    const IniFile ini = IniFile::load(programdir::file(QStringLiteral("pref.ini")));
    QCOMPARE(ini.value(QStringLiteral("RECORD"), QStringLiteral("FOLDER")), chosen);
  }

  // Opens the window with nothing recorded in this test, so it has to come up for an empty program
  // folder too.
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

// Creates the application object that widgets need, then runs the private slots as tests.
QTEST_MAIN(TestRecordingMenu)
#include "tst_recordingmenu.moc"
