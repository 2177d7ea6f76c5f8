/*
 * Checks how DesktopBackground picks and calls a desktop's tool, and how the ImageView menu saves
 * a bitmap and passes it on. Small shell scripts stand in for the tools: they lie in a temporary
 * folder at the front of PATH and write their arguments to calls.log, which calls() reads back.
 * Since the work runs in other processes, a test waits for the Finished or WallpaperSet signal
 * before it reads the log. The folder is emptied before each test, so a test must write the fakes
 * it needs first.
 */
#include <QDBusMessage>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "common/ProgramDir.h"
#include "display/DesktopBackground.h"
#include "display/ImageView.h"
#include "support/FailingDisk.h"
#include "support/ScriptedDialogs.h"

namespace {

// A fake desktop tool that appends its argv, one argument a line, to calls.log.
// xfconf-query answers a listing with the given keys.
void writeTool(const QString& dir, const QString& name, const QByteArray& listing = {}) {
  // The file name must be exactly the command name, since the tool is looked up along PATH.
  QFile file(dir + QLatin1Char('/') + name);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QByteArray script = "#!/bin/sh\n";
  // In a listing call "-l" is the third argument, after "-c" and the channel. The script answers
  // and exits before the logging line, so listings do not show up in calls.log. The keys stand in
  // single quotes and must not contain one.
  if (!listing.isEmpty())
    script += "if [ \"$3\" = \"-l\" ]; then printf '%s' '" + listing + "'; exit 0; fi\n";
  // One argument a line shows that a path with spaces arrived as a single argument. The "--" line
  // ends a call, so two calls in a row can be told apart.
  script += "{ echo \"" + name.toUtf8() +
            "\"; for a in \"$@\"; do echo \"$a\"; done; echo --; } >> \"" + dir.toUtf8() +
            "/calls.log\"\n";
  file.write(script);
  file.close();
  // Without the execute bit the script could not be started as a command.
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A missing log gives an empty list, which means that no fake was run. Empty lines are skipped, so
// an empty argument would not be seen.
QStringList calls(const QString& dir) {
  QFile file(dir + QStringLiteral("/calls.log"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

class TestDesktopBackground : public QObject {
  Q_OBJECT
  QTemporaryDir m_tools;
  // PATH belongs to the whole process, so the old value is put back after the last test.
  QByteArray m_oldPath;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_tools.isValid());
    m_oldPath = qgetenv("PATH");
    // Only the fakes are found; a real desktop tool never runs from a test.
    qputenv("PATH", m_tools.path().toUtf8() + ":/usr/bin:/bin");
  }
  void cleanupTestCase() { qputenv("PATH", m_oldPath); }
  void init() {
    QDir dir(m_tools.path());
    // Removes the log along with the fakes; a log left over would add its calls to those of the
    // next data row.
    for (const QString& name : dir.entryList(QDir::Files)) dir.remove(name);
  }

  void detectsTheDesktop_data() {
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<int>("desktop");
    QTest::newRow("GNOME") << "GNOME" << int(DesktopBackground::Desktop::Gnome);
    // The value is a list separated by colons, and a match on one entry is enough.
    QTest::newRow("Ubuntu") << "ubuntu:GNOME" << int(DesktopBackground::Desktop::Gnome);
    QTest::newRow("KDE") << "KDE" << int(DesktopBackground::Desktop::Kde);
    QTest::newRow("XFCE") << "XFCE" << int(DesktopBackground::Desktop::Xfce);
    QTest::newRow("lower case") << "xfce" << int(DesktopBackground::Desktop::Xfce);
    QTest::newRow("unset") << "" << int(DesktopBackground::Desktop::Other);
    QTest::newRow("other") << "i3" << int(DesktopBackground::Desktop::Other);
    // An entry has to equal the name as a whole; beginning with it does not count.
    QTest::newRow("not a prefix match")
        << "GNOME-Flashback-Like" << int(DesktopBackground::Desktop::Other);
  }
  void detectsTheDesktop() {
    QFETCH(QString, xdg);
    QFETCH(int, desktop);
    QCOMPARE(int(DesktopBackground::detect(xdg)), desktop);
  }

  void runsTheDesktopTool_data() {
    QTest::addColumn<int>("desktop");
    QTest::addColumn<QStringList>("expected");
    const QString file = QStringLiteral("/home/u/My Pics/Ovisto.bmp");
    const QString uri = QStringLiteral("file:///home/u/My%20Pics/Ovisto.bmp");
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    // Two calls, one for the light and one for the dark style. This tool gets a file URI, so the
    // space in "My Pics" is written as %20, while the other two get the plain path.
    QTest::newRow("gnome") << int(DesktopBackground::Desktop::Gnome)
                           << QStringList{
                                  "gsettings", "set", schema, "picture-uri",      uri, "--",
                                  "gsettings", "set", schema, "picture-uri-dark", uri, "--"};
    // One call for each listed key that ends in "last-image". The fake lists four keys and two of
    // them qualify, one for each monitor.
    QTest::newRow("xfce") << int(DesktopBackground::Desktop::Xfce)
                          << QStringList{"xfconf-query",
                                         "-c",
                                         "xfce4-desktop",
                                         "-p",
                                         "/backdrop/screen0/monitor0/workspace0/last-image",
                                         "-s",
                                         file,
                                         "--",
                                         "xfconf-query",
                                         "-c",
                                         "xfce4-desktop",
                                         "-p",
                                         "/backdrop/screen0/monitorHDMI-1/workspace0/last-image",
                                         "-s",
                                         file,
                                         "--"};
    QTest::newRow("other") << int(DesktopBackground::Desktop::Other)
                           << QStringList{"feh", "--bg-scale", file, "--"};
  }
  void runsTheDesktopTool() {
    QFETCH(int, desktop);
    QFETCH(QStringList, expected);
    // All three fakes are present in each row, so a call to the wrong tool would appear in the
    // log.
    writeTool(m_tools.path(), QStringLiteral("gsettings"));
    writeTool(m_tools.path(), QStringLiteral("feh"));
    writeTool(m_tools.path(), QStringLiteral("xfconf-query"),
              "/backdrop/screen0/monitor0/workspace0/color-style\n"
              "/backdrop/screen0/monitor0/workspace0/last-image\n"
              "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
              "/backdrop/single-workspace-mode\n");
    DesktopBackground setter;
    QSignalSpy done(&setter, &DesktopBackground::Finished);
    // The picture need not exist, as the fakes just note down its path.
    setter.start(QStringLiteral("/home/u/My Pics/Ovisto.bmp"), DesktopBackground::Desktop(desktop));
    QVERIFY(done.wait());
    QCOMPARE(calls(m_tools.path()), expected);
    // One signal for the whole job, even where two commands were run.
    QCOMPARE(done.count(), 1);
  }

  void missingToolStillFinishes() {
    DesktopBackground setter;
    QSignalSpy done(&setter, &DesktopBackground::Finished);
    setter.start(QStringLiteral("/tmp/x.bmp"), DesktopBackground::Desktop::Gnome);
    QVERIFY(done.wait());
    QCOMPARE(done.count(), 1);
  }

  void kdeScriptQuotesThePath() {
    // Builds the message without sending it, so no session bus or Plasma shell is needed. The path
    // holds a double quote and a backslash, both of which have a meaning inside a script string.
    const QDBusMessage message =
        DesktopBackground::kdeMessage(QStringLiteral("/tmp/a\"b\\c/O.bmp"));
    QCOMPARE(message.service(), QStringLiteral("org.kde.plasmashell"));
    QCOMPARE(message.path(), QStringLiteral("/PlasmaShell"));
    QCOMPARE(message.interface(), QStringLiteral("org.kde.PlasmaShell"));
    QCOMPARE(message.member(), QStringLiteral("evaluateScript"));
    QCOMPARE(message.arguments().size(), 1);
    const QString script = message.arguments().at(0).toString();
    // The quote becomes %22 and the backslash %5C, so neither can end or alter the string in the
    // script.
    QVERIFY(script.contains(
        QStringLiteral("d.writeConfig(\"Image\", \"file:///tmp/a%22b%5Cc/O.bmp\");")));
    QVERIFY(script.contains(QStringLiteral("org.kde.image")));
  }

  void menuWritesTheBitmapAndSetsIt() {
    writeTool(m_tools.path(), QStringLiteral("feh"));
    // A desktop without a tool of its own, which leads to feh.
    qputenv("XDG_CURRENT_DESKTOP", "i3");
    ImageView view;
    view.resize(100, 100);
    QSignalSpy set(&view, &ImageView::WallpaperSet);
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    view.setPicture(picture);
    const QString path = programdir::file(QStringLiteral("Ovisto.bmp"));
    // Removed beforehand, so the file found later must come from this run.
    QFile::remove(path);

    view.mnuRcDesk->trigger();
    QVERIFY(set.wait());
    QCOMPARE(calls(m_tools.path()), (QStringList{"feh", "--bg-scale", path, "--"}));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("bmp"));
    const QImage written = reader.read();
    // The bitmap has the picture's own size, not the 100 by 100 of the view.
    QCOMPARE(written.size(), QSize(64, 48));
    QCOMPARE(written.pixelColor(10, 10), QColor(Qt::green));

    // Again with another picture: the file is replaced.
    picture.fill(Qt::blue);
    view.setPicture(picture);
    view.mnuRcDesk->trigger();
    // Waits for a fresh signal; the one from the first run does not count.
    QVERIFY(set.wait());
    QCOMPARE(QImage(path).pixelColor(10, 10), QColor(Qt::blue));
  }

  void failedBitmapSaveSaysWhyAndSetsNothing_data() { FailingDisk::addRows(); }
  void failedBitmapSaveSaysWhyAndSetsNothing() {
    QFETCH(FailingDisk::Kind, disk);
    FailingDisk failing(disk);
    if (!failing.whyNot().isEmpty()) QSKIP(qPrintable(failing.whyNot()));
    ScriptedDialogs dialogs;
    // The fake is there so that a call made despite the failed save would be logged.
    writeTool(m_tools.path(), QStringLiteral("feh"));
    qputenv("XDG_CURRENT_DESKTOP", "i3");
    const QString path = programdir::file(QStringLiteral("Ovisto.bmp"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Stands for the bitmap of an earlier run, which the desktop may still be showing. A failed
    // save must leave it byte for byte as it was.
    old.write("the last background");
    old.close();
    ImageView view;
    view.resize(100, 100);
    QSignalSpy set(&view, &ImageView::WallpaperSet);
    QImage picture(200, 150, QImage::Format_RGB32);
    picture.fill(Qt::green);
    view.setPicture(picture);
    // Switched on last, after the old file and the fake have been written.
    QVERIFY(failing.startFailing());
    view.mnuRcDesk->trigger();
    // Read directly after the trigger without waiting: the save and its error message are done
    // before trigger() returns.
    QCOMPARE(dialogs.messages(),
             QStringList{QStringLiteral("Could not save %1: No space left on device.").arg(path)});
    QCOMPARE(dialogs.calls.value(0).icon, Dialogs::Icon::Critical);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the last background"));
    QCOMPARE(FailingDisk::leftOvers(), QStringList());
    QCOMPARE(set.size(), 0);
    QVERIFY(calls(m_tools.path()).isEmpty());  // the desktop keeps its background
  }
};

QTEST_MAIN(TestDesktopBackground)
#include "tst_desktopbackground.moc"
