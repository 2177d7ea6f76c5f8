#include <QMenuBar>
#include <QtTest>

#include "app/frmTarvel.h"
#include "common/IniFile.h"
#include "common/ProgramDir.h"
#include "support/ScriptedDialogs.h"
#include "viewer/TextStrip.h"
#include "wall/TileFeed.h"
#include "wall/WallTile.h"
#include "wall/WallWindow.h"

namespace {

QString home(const char* name) { return ProgramDir::file(QString::fromLatin1(name)); }

void writeFile(const char* name, const QByteArray& bytes) {
  QFile f(home(name));
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QByteArray readFile(const char* name) {
  QFile f(home(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two categories; no cam answers (port 9 on loopback), which the wall shows as errors.
const QByteArray kList =
    "Cities\xff"
    "Boston\xff"
    "127.0.0.1:9/boston.jpg\xff"
    "Cities\xff"
    "Paris\xff"
    "127.0.0.1:9/paris.jpg\xff"
    "Sights\xff"
    "Big Ben\xff"
    "127.0.0.1:9/ben.jpg\xff";

}  // namespace

class TestWallApp : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    QDir(ProgramDir::path()).removeRecursively();
    QDir().mkpath(ProgramDir::path());
    writeFile("list.dat", kList);
    dialogs_ = std::make_unique<ScriptedDialogs>();
  }
  void cleanup() {
    window_.reset();
    dialogs_.reset();
  }

  void wallFromTheViewMenuTheTreeAndTheFavorites() {
    start();
    QVERIFY(!window_->wall());
    window_->cam()->mnuTmrSel_Click(15);
    QTest::keyClick(window_.get(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(window_->wall());
    QVERIFY(window_->wall()->isVisible());
    QCOMPARE(window_->wall()->period(), 15);  // the viewer's period
    QVERIFY(window_->wall()->tiles().isEmpty());

    Q_EMIT window_->camList()->ShowAsWall(
        {{"Boston", "127.0.0.1:9/boston.jpg"}, {"Paris", "127.0.0.1:9/paris.jpg"}});
    QCOMPARE(names(), (QStringList{"Boston", "Paris"}));

    window_->cList_AddFavorite("Ben", "http://127.0.0.1:9/ben.jpg");
    action("mnuFavWall")->trigger();
    QCOMPARE(names(), QStringList{"Ben"});
    QCOMPARE(window_->wall()->cams().at(0).url, QString("127.0.0.1:9/ben.jpg"));
  }

  void doubleClickOpensTheCamInTheViewer() {
    start();
    Q_EMIT window_->camList()->ShowAsWall({{"Paris", "127.0.0.1:9/paris.jpg"}});
    window_->showMinimized();
    QTest::mouseDClick(window_->wall()->tiles().at(0), Qt::LeftButton);
    QCOMPARE(window_->cam()->Url(), QString("127.0.0.1:9/paris.jpg"));
    QVERIFY(window_->cam()->lbl->Tag().startsWith("  Connecting to 127.0.0.1:9"));
    QVERIFY(!window_->isMinimized());
    QCOMPARE(window_->windowTitle(), QString("Ovisto - Paris"));
  }

  void wallReopensAtStart() {
    start();
    Q_EMIT window_->camList()->ShowAsWall(
        {{"Boston", "127.0.0.1:9/boston.jpg"}, {"Paris", "127.0.0.1:9/paris.jpg"}});
    window_->wall()->setPeriod(7);
    window_->close();
    const IniFile ini = IniFile::load(home("pref.ini"));
    QCOMPARE(ini.value("WALL", "OPEN"), QString("True"));
    QCOMPARE(ini.value("WALL", "PERIOD"), QString("7"));
    QCOMPARE(ini.value("WALL", "COUNT"), QString("2"));
    QCOMPARE(ini.value("WALL", "URL1"), QString("127.0.0.1:9/paris.jpg"));

    start();
    QVERIFY(window_->wall());
    QVERIFY(window_->wall()->isVisible());
    QCOMPARE(names(), (QStringList{"Boston", "Paris"}));
    QCOMPARE(window_->wall()->period(), 7);
    // Closed at exit: not reopened, and its cams are kept for the next time.
    window_->wall()->close();
    window_->close();
    start();
    QVERIFY(!window_->wall());
    QTest::keyClick(window_.get(), Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(names(), (QStringList{"Boston", "Paris"}));
    QCOMPARE(window_->wall()->period(), 7);
  }

  void unknownCamsAreDroppedAtStart() {
    writeFile("pref.ini",
              "[WALL]\r\nOPEN=True\r\nCOUNT=3\r\nURL0=127.0.0.1:9/ben.jpg\r\n"
              "URL1=gone.example/x.jpg\r\nURL2=http://127.0.0.1:9/paris.jpg\r\n");
    start();
    QVERIFY(window_->wall());
    QCOMPARE(names(), (QStringList{"Big Ben", "Paris"}));
  }

  // Exit Without Saving keeps the cam list as it was; the preferences, the
  // wall's among them, are still written.
  void exitWithoutSavingKeepsTheOtherSections() {
    start();
    Q_EMIT window_->camList()->ShowAsWall({{"Paris", "127.0.0.1:9/paris.jpg"}});
    window_->camList()->AddCam("New", "127.0.0.1:9/new.jpg", "Cities");
    dialogs_->answers << Dialogs::Answer::Yes;
    action("mnuOptExitWO")->trigger();
    QCOMPARE(readFile("list.dat"), kList);
    const IniFile ini = IniFile::load(home("pref.ini"));
    QCOMPARE(ini.value("VIEW", "LIST"), QString("True"));
    QCOMPARE(ini.value("FAVORITES", "COUNT"), QString("0"));
    QCOMPARE(ini.value("WALL", "URL0"), QString("127.0.0.1:9/paris.jpg"));
  }

 private:
  void start() {
    window_ = std::make_unique<frmTarvel>();
    window_->Form_Load(std::nullopt);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  QAction* action(const char* name) {
    auto* a = window_->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
    if (!a) qFatal("no action %s", name);
    return a;
  }
  QStringList names() const {
    QStringList out;
    for (const WallCam& c : window_->wall()->cams()) out << c.name;
    return out;
  }

  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<frmTarvel> window_;
};

QTEST_MAIN(TestWallApp)
#include "tst_wallapp.moc"
