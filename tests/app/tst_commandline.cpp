/*
 * Table-driven checks of how the program's arguments become an action, a command text or a web
 * address, run without any GUI. One table goes through commandline::parse, one through
 * commandArguments and then handoff::commandText, and one through isWebAddress. Together they fix
 * the rule that options count only before the first ordinary word, so a path broken into words is
 * never mistaken for an option.
 */
#include <QtTest>

#include "app/CommandLine.h"
#include "app/Handoff.h"

using commandline::Action;

class TestCommandLine : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void optionsAreOnlyLookedForFirst_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("option");
    QTest::newRow("nothing") << QStringList{} << int(Action::Run) << "";
    QTest::newRow("a path") << QStringList{"/t/a.ovm"} << int(Action::Run) << "";
    QTest::newRow("--help") << QStringList{"--help"} << int(Action::Help) << "";
    QTest::newRow("-h") << QStringList{"-h"} << int(Action::Help) << "";
    QTest::newRow("--version") << QStringList{"--version"} << int(Action::Version) << "";
    QTest::newRow("unknown") << QStringList{"--verbose"} << int(Action::Unknown) << "--verbose";
    QTest::newRow("-v is unknown") << QStringList{"-v"} << int(Action::Unknown) << "-v";
    // A path given without quotes arrives in words; a later word is no option.
    QTest::newRow("word of a path") << QStringList{"/t/my", "-x.ovm"} << int(Action::Run) << "";
    QTest::newRow("after a path") << QStringList{"/t/a.ovm", "--help"} << int(Action::Run) << "";
    QTest::newRow("lone dash") << QStringList{"-"} << int(Action::Run) << "";
    QTest::newRow("end of options") << QStringList{"--", "-x.ovm"} << int(Action::Run) << "";
    // "-platform" takes "xcb" with it as its value. If only the flag were skipped, "xcb" would
    // pass for a path, the search would stop there and "--version" would give Run.
    QTest::newRow("toolkit option first")
        << QStringList{"-platform", "xcb", "--version"} << int(Action::Version) << "";
    // "-reverse" has no value and "-style=fusion" carries its own, so neither may swallow the next
    // word: "--bogus" must still be seen and reported.
    QTest::newRow("toolkit flag and style=")
        << QStringList{"-reverse", "-style=fusion", "--bogus"} << int(Action::Unknown) << "--bogus";
    QTest::newRow("toolkit option, then a path")
        << QStringList{"--style", "fusion", "a.camz"} << int(Action::Run) << "";
  }
  void optionsAreOnlyLookedForFirst() {
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, option);
    const commandline::Parsed parsed = commandline::parse(arguments);
    // The action is compared as an int because the table column holds one.
    QCOMPARE(int(parsed.action), action);
    QCOMPARE(parsed.option, option);
  }

  void commandTextAfterTheEndOfOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");
    // Words are joined again with one space and the quotes stay in the text.
    QTest::newRow("words") << QStringList{"\"/t/my", "cams.camz\""} << "\"/t/my cams.camz\"";
    QTest::newRow("--") << QStringList{"--", "-x.ovm"} << "-x.ovm";
    // Only a leading "--" is dropped; after an ordinary word it is text like the rest.
    QTest::newRow("-- later stays") << QStringList{"a", "--", "b"} << "a -- b";
    QTest::newRow("file URL") << QStringList{"file:///t/my%20cams.camz"} << "/t/my cams.camz";
    QTest::newRow("file URL after --") << QStringList{"--", "file:///t/-x.ovm"} << "/t/-x.ovm";
    // Unlike a file URL, a web address keeps its escapes: "%20" is not turned into a space.
    QTest::newRow("web URL kept") << QStringList{"https://a/b.jpg?x=%20"}
                                  << "https://a/b.jpg?x=%20";
  }
  void commandTextAfterTheEndOfOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);
    QCOMPARE(handoff::commandText(commandline::commandArguments(arguments)), text);
  }

  void webAddresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("web");
    QTest::newRow("http") << "http://a/b.jpg" << true;
    QTest::newRow("https") << "https://a/b.jpg" << true;
    QTest::newRow("capitals") << "HtTpS://a/b.jpg" << true;
    QTest::newRow("rtsp") << "rtsp://a:8554/live" << true;
    QTest::newRow("rtsps, capitals") << "RTSPS://a/live" << true;
    QTest::newRow("ftp") << "ftp://a/b.jpg" << false;
    QTest::newRow("no slashes") << "http:a" << false;
    QTest::newRow("inside a path") << "/t/http://a" << false;
    QTest::newRow("quoted, not normalised") << "\"http://a\"" << false;
  }
  void webAddresses() {
    QFETCH(QString, text);
    QFETCH(bool, web);
    QCOMPARE(commandline::isWebAddress(text), web);
  }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
