#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/EndRequest.h"
#include "app/TrayIcon.h"
#include "app/frmMan.h"
#include "app/frmTarvel.h"
#include "app/frmWhat.h"
#include "common/BuildInfo.h"
#include "common/Cp1252.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "support/BinaryLiteral.h"
#include "support/ScriptedDialogs.h"

namespace {

QString home(const char* name) { return programdir::file(QString::fromLatin1(name)); }

void writeFile(const char* name, const QByteArray& bytes) {
  QFile f(home(name));
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QByteArray readFile(const char* name) {
  QFile f(home(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A list of two cams as list.dat holds it.
const QByteArray kList =
    "Cities\xff"
    "Boston, MA\xff"
    "cam.example/boston.jpg\xff"
    "Sights\xff"
    "Big Ben\xff"
    "cam.example/ben.jpg\x01"
    "Cookie: a=b\r\n";

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    QDir(programdir::path()).removeRecursively();
    QDir().mkpath(programdir::path());
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_window = std::make_unique<frmTarvel>();
    m_opened.clear();
    m_window->setUrlOpener([this](const QString& url) { m_opened << url; });
  }
  void cleanup() {
    TrayIcon::overrideAvailability(std::nullopt);
    m_window.reset();
    m_dialogs.reset();
  }

  void firstStartInAnEmptyDirectory() {
    m_window->Form_Load(std::nullopt);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->camList()->store().camCount(), size_t(12));
    QCOMPARE(menu("mnuOpt")->title(), QStringLiteral("Options"));
    QCOMPARE(action("mnuOptOnTop")->text(), QStringLiteral("Always on Top"));
    for (const char* name :
         {"mnuViewList", "mnuViewTb", "mnuViewGoto", "mnuViewNew", "mnuViewTray"})
      QVERIFY2(action(name)->isChecked(), name);
    QVERIFY(!action("mnuViewOSize")->isChecked());
    QVERIFY(!action("mnuOptOnTop")->isChecked());
    QVERIFY(m_window->tray()->isShown());
    QCOMPARE(visibleFavorites(), QStringList());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Ovisto"));

    QSignalSpy ended(m_window.get(), &frmTarvel::ended);
    m_window->close();
    QCOMPARE(ended.size(), 1);
    QVERIFY(!m_window->tray()->isShown());
    QCOMPARE(readFile("pref.ini"),
             QByteArray("[VIEW]\r\nLIST=True\r\nTB=True\r\nGOTO=True\r\nNEW=True\r\nTRAY=True\r\n"
                        "OSIZE=False\r\nONTOP=False\r\n[FAVORITES]\r\nCOUNT=0\r\n"));
    QVERIFY(readFile("list.dat").endsWith("\r\n"));
    // Any further close runs nothing again.
    m_window->endProgram();
    QCOMPARE(ended.size(), 1);
  }

  void storedViewSettingsAreApplied_data() {
    QTest::addColumn<QByteArray>("view");
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("osize");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("onTop");
    QTest::newRow("zeros and words") << QByteArray(
                                            "list=0\r\ntb=false\r\ngoto=FALSE\r\nnew=0\r\n"
                                            "tray=False\r\nosize=True\r\nontop=True\r\n")
                                     << false << true << false << true;
    QTest::newRow("unreadable values keep the created state")
        << QByteArray("LIST=yes\r\nTB=\r\nTRAY=maybe\r\nONTOP=1e999\r\n") << true << false << true
        << false;
    QTest::newRow("OSIZE neither empty nor a truth value ends ticked")
        << QByteArray("OSIZE=yes\r\n") << true << true << true << false;
  }
  void storedViewSettingsAreApplied() {
    QFETCH(QByteArray, view);
    QFETCH(bool, list);
    QFETCH(bool, osize);
    QFETCH(bool, tray);
    QFETCH(bool, onTop);
    writeFile("pref.ini", "[VIEW]\r\n" + view);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    QCOMPARE(action("mnuViewList")->isChecked(), list);
    QCOMPARE(widget("cList")->isVisible(), list);
    QCOMPARE(widget("opt0")->isVisible(), list);
    QCOMPARE(widget("opt1")->isVisible(), list);
    QCOMPARE(action("mnuViewOSize")->isChecked(), osize);
    QCOMPARE(m_window->cam()->OriginalSize(), osize);
    QCOMPARE(action("mnuViewTray")->isChecked(), tray);
    QCOMPARE(m_window->tray()->isShown(), tray);
    QCOMPARE(action("mnuOptOnTop")->isChecked(), onTop);
    QCOMPARE(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    QCOMPARE(m_window->cam()->ShowToolBar(), action("mnuViewTb")->isChecked());
    QCOMPARE(m_window->cam()->NewOnly(), action("mnuViewNew")->isChecked());
    QCOMPARE(widget("cmbUrl")->isVisible(), action("mnuViewGoto")->isChecked());

    // Shutdown stores exactly the ticks, upper case, True/False.
    m_window->endProgram();
    const IniFile ini = IniFile::load(home("pref.ini"));
    const QString view7[] = {QStringLiteral("LIST"), QStringLiteral("TB"),
                             QStringLiteral("GOTO"), QStringLiteral("NEW"),
                             QStringLiteral("TRAY"), QStringLiteral("OSIZE"),
                             QStringLiteral("ONTOP")};
    for (const QString& key : view7) {
      QVERIFY2(readFile("pref.ini").contains("\r\n" + key.toLatin1() + "="), qPrintable(key));
      QVERIFY(ini.value(QStringLiteral("VIEW"), key) == QLatin1String("True") ||
              ini.value(QStringLiteral("VIEW"), key) == QLatin1String("False"));
    }
    QCOMPARE(ini.value(QStringLiteral("VIEW"), QStringLiteral("LIST")) == QLatin1String("True"),
             list);
    QCOMPARE(ini.value(QStringLiteral("VIEW"), QStringLiteral("OSIZE")) == QLatin1String("True"),
             osize);
  }

  void brokenPreferenceFilesGiveDefaults_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("binary") << binary("\x00\xff\x01[VIEW\x00\r\nLIST=\x00\x01");
    QTest::newRow("no sections") << QByteArray("LIST=False\r\nCOUNT=5\r\n");
    QTest::newRow("huge count") << QByteArray("[FAVORITES]\r\nCOUNT=2147483648\r\n");
    QTest::newRow("negative count")
        << QByteArray("[FAVORITES]\r\nCOUNT=-5\r\nNAME[0]=a\r\nURL[0]=b\r\n");
  }
  void brokenPreferenceFilesGiveDefaults() {
    QFETCH(QByteArray, bytes);
    writeFile("pref.ini", bytes);
    writeFile("lan.ini", bytes);
    m_window->Form_Load(std::nullopt);
    QVERIFY(action("mnuViewList")->isChecked());
    QVERIFY(m_window->tray()->isShown());
    QCOMPARE(visibleFavorites(), QStringList());
    QCOMPARE(menu("mnuFav")->actions().size(), 3);  // Manage, separator, hidden item 0
    m_window->endProgram();
    QVERIFY(readFile("pref.ini").contains("[VIEW]\r\nLIST=True\r\n"));
  }

  void hugePreferenceFileIsLeftAlone() {
    writeFile("pref.ini", "[VIEW]\r\nLIST=False\r\n");
    QFile f(home("pref.ini"));
    QVERIFY(f.resize(IniFile::kMaxFileSize + 10));
    m_window->Form_Load(std::nullopt);
    QVERIFY(action("mnuViewList")->isChecked());
    m_window->endProgram();
    QCOMPARE(QFileInfo(home("pref.ini")).size(), IniFile::kMaxFileSize + 10);
    QVERIFY(!readFile("list.dat").isEmpty());  // the rest of the shutdown still ran
  }

  void readOnlyProgramDirectory() {
    writeFile("list.dat", kList);
    writeFile("pref.ini", "[VIEW]\r\nLIST=False\r\n");
    writeFile("lan.ini", "[MAIN]\r\nOPTION=Optionen\r\n");
    QFile::setPermissions(home("lan.ini"), QFileDevice::WriteOwner);  // unreadable
    const QString dir = programdir::path();
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool binds = !QFileInfo(dir).isWritable();
    if (binds) {
      m_window->Form_Load(std::nullopt);
      QCOMPARE(menu("mnuOpt")->title(), QStringLiteral("Options"));  // no language applied
      QVERIFY(!action("mnuViewList")->isChecked());
      Q_EMIT m_window->camList()->AddFavorite(QStringLiteral("F"), QStringLiteral("f"));
      QSignalSpy ended(m_window.get(), &frmTarvel::ended);
      m_window->close();
      QCOMPARE(ended.size(), 1);  // the shutdown ends, without a message
      QVERIFY(m_dialogs->calls.isEmpty());
      QCOMPARE(readFile("pref.ini"), QByteArray("[VIEW]\r\nLIST=False\r\n"));
      QCOMPARE(readFile("list.dat"), kList);
    }
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(home("lan.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!binds) QSKIP("permissions do not bind this user");
  }

  void languageFileReplacesCaptions() {
    writeFile("lan.ini", "[Main]\r\nOPTION=Optionen\r\nlist=Liste\r\nVTB=\r\nEXTRA=<b>x</b>\r\n");
    m_window->Form_Load(std::nullopt);
    QCOMPARE(menu("mnuOpt")->title(), QStringLiteral("Optionen"));
    QCOMPARE(action("mnuViewList")->text(), QStringLiteral("Liste"));
    QCOMPARE(findButton("opt1")->text(), QStringLiteral("Liste"));
    QCOMPARE(action("mnuViewTb")->text(), QStringLiteral("ToolBar"));
    QCOMPARE(action("mnuOptOnTop")->text(), QStringLiteral("Always On Top"));
    QCOMPARE(action("mnuViewTray")->text(), QStringLiteral("System Tray Icon"));
    QCOMPARE(action("mnuFavMan")->text(), QStringLiteral("Manage Favorites"));
    auto* extra = m_window->findChild<QLabel*>(QStringLiteral("lbl_3"));
    QCOMPARE(extra->text(), QStringLiteral("<b>x</b>"));
    QCOMPARE(extra->textFormat(), Qt::PlainText);  // shown, never interpreted
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("lbl_0"))->text(),
             QStringLiteral("Category"));
  }

  void addCamPanelAddsAndGoesBackToTheList() {
    writeFile("list.dat", kList);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    findButton("opt0")->click();
    QVERIFY(widget("picAdd")->isVisible());
    auto* url = m_window->findChild<QLineEdit*>(QStringLiteral("txtUrl"));
    QCOMPARE(url->text(), QStringLiteral("http://"));
    url->setText(QStringLiteral("http://new.example/n.jpg"));
    findButton("cmdAdd")->click();
    QVERIFY(m_window->camList()->store().find(QStringLiteral("http://new.example/n.jpg")));
    QVERIFY(widget("cList")->isVisible());
    QVERIFY(!widget("picAdd")->isVisible());
    QVERIFY(findButton("opt1")->isChecked());

    QTest::mouseClick(m_window->findChild<QLabel*>(QStringLiteral("lbl_3")), Qt::LeftButton);
    QCOMPARE(m_opened, QStringList{buildinfo::website() + QStringLiteral("/ovisto/http.html")});
  }

  void favoritesFromTheListAndBack() {
    writeFile("list.dat", kList);
    writeFile("pref.ini",
              "[FAVORITES]\r\nCOUNT=1\r\nNAME[0]=Old\r\nURL[0]=http://old.example/a.jpg\r\n");
    m_window->Form_Load(std::nullopt);
    QCOMPARE(visibleFavorites(), QStringList{QStringLiteral("Old")});

    Q_EMIT m_window->camList()->AddFavorite(QStringLiteral("Big Ben"),
                                            QStringLiteral("cam.example/ben.jpg\x01"
                                                           "Cookie: a=b"));
    Q_EMIT m_window->camList()->AddFavorite(QStringLiteral("Big Ben"),
                                            QStringLiteral("cam.example/ben.jpg\x01"
                                                           "Cookie: a=b"));
    Q_EMIT m_window->camList()->AddFavorite(QString(), QStringLiteral("x"));
    QCOMPARE(visibleFavorites(), (QStringList{QStringLiteral("Old"), QStringLiteral("Big Ben"),
                                              QStringLiteral("Big Ben")}));

    // A stored address with http:// shows once in the goto bar.
    action("mnuFavGo0")->trigger();
    QCOMPARE(m_window->cam()->Url(), QStringLiteral("old.example/a.jpg"));
    QCOMPARE(gotoText(), QStringLiteral("http://old.example/a.jpg"));
    action("mnuFavGo1")->trigger();
    QCOMPARE(m_window->cam()->Url(), QStringLiteral("cam.example/ben.jpg\x01"
                                                    "Cookie: a=b"));

    m_window->endProgram();
    const IniFile ini = IniFile::load(home("pref.ini"));
    QCOMPARE(ini.value(QStringLiteral("FAVORITES"), QStringLiteral("count")), QStringLiteral("3"));
    QCOMPARE(ini.value(QStringLiteral("FAVORITES"), QStringLiteral("URL[2]")),
             QStringLiteral("cam.example/ben.jpg\x01"
                            "Cookie: a=b"));
    QCOMPARE(readFile("list.dat"), kList);
  }

  void manageFavorites() {
    writeFile("pref.ini",
              "[FAVORITES]\r\nCOUNT=4\r\nNAME[0]=delta\r\nURL[0]=d\r\nNAME[1]=Alpha\r\nURL[1]=a\r\n"
              "NAME[2]=charlie\r\nURL[2]=same\r\nNAME[3]=bravo\r\nURL[3]=same\r\n");
    m_window->Form_Load(std::nullopt);

    // Cancel after Remove keeps everything.
    action("mnuFavMan")->trigger();
    frmMan* man = manager();
    QVERIFY(man);
    man->findChild<QPushButton*>(QStringLiteral("cmdAll"))->click();
    man->findChild<QPushButton*>(QStringLiteral("cmdRem"))->click();
    QCOMPARE(man->rows().size(), 0);
    man->findChild<QPushButton*>(QStringLiteral("cmdCan"))->click();
    QTRY_VERIFY(!manager());
    QCOMPARE(visibleFavorites().size(), 4);

    // Sort, untick all, tick one, remove it, Ok.
    action("mnuFavMan")->trigger();
    man = manager();
    man->findChild<QPushButton*>(QStringLiteral("cmdRem"))->click();  // nothing ticked
    QCOMPARE(man->rows().size(), 4);
    man->findChild<QPushButton*>(QStringLiteral("cmdSort"))->click();
    auto* list = man->findChild<QTreeWidget*>(QStringLiteral("lvwList"));
    man->findChild<QPushButton*>(QStringLiteral("cmdAll"))->click();
    man->findChild<QPushButton*>(QStringLiteral("cmdNone"))->click();
    QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("charlie"));
    list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    man->findChild<QPushButton*>(QStringLiteral("cmdRem"))->click();
    man->findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
    QTRY_VERIFY(!manager());
    QCOMPARE(visibleFavorites(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("bravo"),
                                              QStringLiteral("delta")}));
    QCOMPARE(action("mnuFavGo1")->data().toString(), QStringLiteral("same"));

    m_window->endProgram();
    const IniFile ini = IniFile::load(home("pref.ini"));
    QCOMPARE(ini.value(QStringLiteral("FAVORITES"), QStringLiteral("COUNT")), QStringLiteral("3"));
    QCOMPARE(ini.value(QStringLiteral("FAVORITES"), QStringLiteral("NAME[0]")),
             QStringLiteral("Alpha"));
    // The stale fourth entry stays but is beyond COUNT.
    QCOMPARE(ini.value(QStringLiteral("FAVORITES"), QStringLiteral("NAME[3]")),
             QStringLiteral("bravo"));
  }

  void viewMenu() {
    m_window->Form_Load(std::nullopt);
    m_window->show();
    m_window->resize(900, 600);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QWidget* cam = widget("Cam");
    QWidget* gotoBar = widget("cmbUrl");
    QTRY_COMPARE(cam->x(), (2415 + 60) / 15);
    const int camHeight = cam->height();

    // The add-cam tab, then hiding and showing the list brings back the list tab.
    findButton("opt0")->click();
    QVERIFY(widget("picAdd")->isVisible());
    QVERIFY(!widget("cList")->isVisible());
    action("mnuViewList")->trigger();
    QVERIFY(!widget("picAdd")->isVisible());
    QVERIFY(!widget("opt1")->isVisible());
    QCOMPARE(cam->x(), 0);
    action("mnuViewList")->trigger();
    QVERIFY(widget("cList")->isVisible());
    QVERIFY(!widget("picAdd")->isVisible());
    QVERIFY(findButton("opt1")->isChecked());

    action("mnuViewGoto")->trigger();
    QVERIFY(!gotoBar->isVisible());
    QCOMPARE(cam->height(), camHeight + (315 + 60) / 15);
    action("mnuViewGoto")->trigger();
    QVERIFY(gotoBar->isVisible());
    QCOMPARE(gotoBar->y(), cam->height() + 4);

    action("mnuViewTb")->trigger();
    QVERIFY(!m_window->cam()->ShowToolBar());
    QVERIFY(!action("mnuViewTb")->isChecked());
    QCOMPARE(m_window->centralWidget()->minimumWidth(), 0);
    action("mnuViewTb")->trigger();
    QVERIFY(m_window->centralWidget()->minimumWidth() > 0);

    action("mnuViewNew")->trigger();
    QVERIFY(!m_window->cam()->NewOnly());
    action("mnuViewOSize")->trigger();
    QVERIFY(m_window->cam()->OriginalSize());
  }

  void minimiseGoesToTheTray() {
    TrayIcon::overrideAvailability(true);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!m_window->isVisible());
    QVERIFY(!m_window->isMinimized());
    Q_EMIT m_window->tray()->showWindowRequested();
    QVERIFY(m_window->isVisible());

    action("mnuViewTray")->trigger();
    QVERIFY(!m_window->tray()->isShown());
    m_window->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QVERIFY(m_window->isVisible());
  }

  void withoutANotificationAreaMinimiseKeepsTheWindow() {
    TrayIcon::overrideAvailability(false);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    QVERIFY(action("mnuViewTray")->isChecked());
    QVERIFY(!m_window->tray()->isPresent());
    action("mnuViewTray")->trigger();  // the item still works
    action("mnuViewTray")->trigger();
    QVERIFY(action("mnuViewTray")->isChecked());
    m_window->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(m_window->isVisible());
  }

  void exitWithoutSaving() {
    writeFile("list.dat", kList);
    m_window->Form_Load(std::nullopt);
    m_window->show();
    m_window->camList()->AddCam(QStringLiteral("New"), QStringLiteral("new.example/x.jpg"),
                                QStringLiteral("General"));
    Q_EMIT m_window->camList()->AddFavorite(QStringLiteral("Fav"),
                                            QStringLiteral("f.example/f.jpg"));
    QSignalSpy ended(m_window.get(), &frmTarvel::ended);

    m_dialogs->answers.enqueue(Dialogs::Answer::No);
    action("mnuOptExitWO")->trigger();
    QCOMPARE(ended.size(), 0);
    QVERIFY(m_window->isVisible());
    const ScriptedDialogs::Call asked = m_dialogs->calls.last();
    QCOMPARE(asked.text, QStringLiteral("This option allows you to exit and NOT save the Cam "
                                        "List.\r\n\r\nAre you sure you want to exit?"));
    QCOMPARE(asked.title, QStringLiteral("Exit Without Saving"));
    QCOMPARE(asked.icon, Dialogs::Icon::Question);
    QCOMPARE(asked.buttons, Dialogs::Buttons::YesNo);

    m_dialogs->answers.enqueue(Dialogs::Answer::Yes);
    action("mnuOptExitWO")->trigger();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(readFile("list.dat"), kList);
    QCOMPARE(IniFile::load(home("pref.ini"))
                 .value(QStringLiteral("FAVORITES"), QStringLiteral("NAME[0]")),
             QStringLiteral("Fav"));
  }

  void importReloadAndHandOff() {
    writeFile("list.dat", kList);
    writeFile("one.zip",
              "CAMZTraffic\xff"
              "Bridge\xff"
              "bridge.example/b.jpg\r\n");
    writeFile("bad.zip", "not a list\r\n");
    m_window->Form_Load(std::nullopt);
    CamList* list = m_window->camList();
    QCOMPARE(list->store().camCount(), size_t(2));

    action("mnuOptImport")->trigger();  // cancelled
    QCOMPARE(m_dialogs->calls.last().filter, QStringLiteral("Zipped Cam List (*.zip)|*.zip|"));
    QCOMPARE(list->store().camCount(), size_t(2));
    m_dialogs->files.enqueue(home("one.zip"));
    action("mnuOptImport")->trigger();
    QCOMPARE(list->store().camCount(), size_t(3));

    action("mnuOptReload")->trigger();
    QCOMPARE(list->store().camCount(), size_t(2));

    m_window->txtCom_Change(QString());
    m_window->txtCom_Change(home("bad.zip"));
    QCOMPARE(m_dialogs->messages().last(), QStringLiteral("Not a valid Zipped Cam List."));
    // A handed-over movie goes to the viewer, not to the list; ".ovm" alone is no movie here.
    const int messages = m_dialogs->messages().size();
    m_window->txtCom_Change(home("street.OVM"));
    QCOMPARE(m_dialogs->messages().size(), messages);
    QCOMPARE(list->store().camCount(), size_t(2));
    m_window->txtCom_Change(QStringLiteral(".ovm"));
    QCOMPARE(m_dialogs->messages().size(), messages + 1);
    QCOMPARE(m_dialogs->messages().last(), QStringLiteral("Not a valid Zipped Cam List."));
    m_window->txtCom_Change(home("one.zip"));
    QCOMPARE(list->store().camCount(), size_t(3));
    QVERIFY(list->store().find(QStringLiteral("bridge.example/b.jpg")));
  }

  void commandLineAtStartUp() {
    writeFile("list.dat", kList);
    writeFile("one.zip",
              "CAMZTraffic\xff"
              "Bridge\xff"
              "bridge.example/b.jpg\r\n");
    m_window->Form_Load(home("one.zip"));
    // Added to the loaded list, not replacing it.
    QCOMPARE(m_window->camList()->store().camCount(), size_t(3));
  }

  void camClickAndPictureFollowTheGotoBar() {
    m_window->Form_Load(std::nullopt);
    Q_EMIT m_window->camList()->Click(QStringLiteral("Big Ben"),
                                      QStringLiteral("http://cam.example/ben.jpg\x01"
                                                     "X: y"));
    QCOMPARE(gotoText(), QStringLiteral("http://cam.example/ben.jpg\x01"
                                        "X: y"));
    QCOMPARE(m_window->cam()->Url(), QStringLiteral("cam.example/ben.jpg\x01"
                                                    "X: y"));
    Q_EMIT m_window->cam()->ImageChange(QString(), QStringLiteral("http://cam.example/ben.jpg"));
    QCOMPARE(gotoText(), QStringLiteral("http://cam.example/ben.jpg"));
  }

  void internetListIsMadeOnceAndClosesWithTheProgram() {
    m_window->Form_Load(std::nullopt);
    action("mnuOptInt")->trigger();
    QPointer<QWidget> list = m_window->findChild<QWidget*>(QStringLiteral("frmInt"));
    QVERIFY(list);
    QVERIFY(list->isVisible());
    QCOMPARE(list->windowTitle(), QStringLiteral("Internet List"));
    action("mnuOptInt")->trigger();
    QCOMPARE(m_window->findChildren<QWidget*>(QStringLiteral("frmInt")).size(), 1);
    m_window->endProgram();
    QTRY_VERIFY(!list);
  }

  void endRequestWaitsForStartUpAndDialogs() {
    QStringList log;
    EndRequest end([&log] { log << QStringLiteral("end"); });
    end.request();  // during start-up
    QVERIFY(log.isEmpty());
    end.started();
    QCOMPARE(log, QStringList{QStringLiteral("end")});

    EndRequest inDialog([&log] { log << QStringLiteral("end in dialog"); });
    inDialog.started();
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { inDialog.request(); });
    dialog.exec();  // closed by the request, as if cancelled
    log << QStringLiteral("dialog done");
    QTRY_COMPARE(log.size(), 3);
    QCOMPARE(log, (QStringList{QStringLiteral("end"), QStringLiteral("dialog done"),
                               QStringLiteral("end in dialog")}));
  }

  void aboutAndHelp() {
    m_window->Form_Load(std::nullopt);
    m_window->show();
    action("mnuOptOnTop")->trigger();
    QVERIFY(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(m_window->isVisible());
    bool checked = false;
    QTimer::singleShot(0, this, [&] {
      QWidget* about = QApplication::activeModalWidget();
      QVERIFY(about);
      QCOMPARE(about->objectName(), QStringLiteral("frmWhat"));
      QCOMPARE(about->windowTitle(), QStringLiteral("About"));
      QVERIFY(about->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      auto* tabs = about->findChild<QTabWidget*>(QStringLiteral("tabMain"));
      QCOMPARE(tabs->currentIndex(), 0);
      QCOMPARE(tabs->tabText(1), QStringLiteral("What's New"));
      // The version is the build's, not a copy written into the window.
      auto* name = about->findChild<QLabel*>(QStringLiteral("lbl1"));
      QVERIFY(name);
      QCOMPARE(name->text(), QStringLiteral("Ovisto v") + buildinfo::version());
      QVERIFY(!buildinfo::version().isEmpty());
      qobject_cast<frmWhat*>(about)->lbl_Click(1);
      checked = true;
      about->close();
    });
    action("mnuHelpAb")->trigger();
    QVERIFY(checked);
    action("mnuHelpH")->trigger();
    m_window->lbl_Click(2);
    m_window->lbl_Click(3);
    const QString site = buildinfo::website();
    QCOMPARE(m_opened, (QStringList{site + QStringLiteral("/ovisto/"),
                                    site + QStringLiteral("/ovisto/help.html"),
                                    site + QStringLiteral("/ovisto/http.html")}));
  }

 private:
  QAction* action(const char* name) {
    auto* a = m_window->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
    if (!a) qFatal("no action %s", name);
    return a;
  }
  QMenu* menu(const char* name) {
    return m_window->menuBar()->findChild<QMenu*>(QString::fromLatin1(name));
  }
  QWidget* widget(const char* name) {
    auto* w = m_window->findChild<QWidget*>(QString::fromLatin1(name));
    if (!w) qFatal("no widget %s", name);
    return w;
  }
  QAbstractButton* findButton(const char* name) {
    return m_window->findChild<QAbstractButton*>(QString::fromLatin1(name));
  }
  QString gotoText() {
    return m_window->findChild<QComboBox*>(QStringLiteral("cmbUrl"))->currentText();
  }
  frmMan* manager() { return m_window->findChild<frmMan*>(QStringLiteral("frmMan")); }
  QStringList visibleFavorites() {
    QStringList out;
    for (QAction* a : menu("mnuFav")->actions())
      if (a->objectName().startsWith(QLatin1String("mnuFavGo")) && a->isVisible()) out << a->text();
    return out;
  }

  std::unique_ptr<ScriptedDialogs> m_dialogs;
  std::unique_ptr<frmTarvel> m_window;
  QStringList m_opened;
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
