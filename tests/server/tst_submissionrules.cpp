/*
 * Checks the rules a submitted cam must pass, by comparing the refusal text for one name, URL and
 * category with what each row expects. The data function builds the rows, and Qt Test runs the
 * test function once for each of them. A refused row spoils one field and leaves the others
 * acceptable, so its refusal can be traced to that field.
 */
#include <QtTest>

#include "server/SubmissionRules.h"

class TestSubmissionRules : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void refusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("refusal");  // a part of it; empty: accepted
    const QString ok = "http://cam.example/live.jpg";
    QTest::newRow("fine") << "Harbour" << ok << "Cities"
                          << "";
    QTest::newRow("https") << "Harbour"
                           << "HTTPS://cam.example/a.jpg"
                           << "Sights"
                           << "";
    // The euro sign is U+20AC, far above 255, yet it passes: a character is not refused merely for
    // lying outside Latin-1.
    QTest::newRow("Windows-1252 name") << QString::fromUtf8("Zürich €") << ok << "Cities"
                                       << "";
    QTest::newRow("name of 200") << QString(200, 'n') << ok << "General"
                                 << "";
    QTest::newRow("URL of 2000") << "N"
                                 << "http://c.example/" + QString(1983, 'u') << "General"
                                 << "";
    QTest::newRow("empty name") << "" << ok << "General"
                                << "name is empty";
    QTest::newRow("empty URL") << "N"
                               << ""
                               << "General"
                               << "URL is empty";
    QTest::newRow("empty category") << "N" << ok << ""
                                    << "category is empty";
    QTest::newRow("name of 201") << QString(201, 'n') << ok << "General"
                                 << "name is longer";
    QTest::newRow("URL of 2001") << "N"
                                 << "http://c.example/" + QString(1984, 'u') << "General"
                                 << "URL is longer";
    // QChar keeps the character apart: inside one literal, the b after \xFF would be read as
    // another hex digit.
    QTest::newRow("byte 255 in name") << QString("a") + QChar(0xFF) + "b" << ok << "General"
                                      << "name holds";
    QTest::newRow("CR in URL") << "N" << ok + "\r"
                               << "General"
                               << "URL holds";
    QTest::newRow("LF in name") << "a\nb" << ok << "General"
                                << "name holds";
    QTest::newRow("extra header in URL") << "N" << ok + QChar(1) + "Cookie: x"
                                         << "General"
                                         << "URL holds";
    QTest::newRow("</html> in name") << "a</HTML>b" << ok << "General"
                                     << "name holds";
    // This text is no known category either, so the row also fixes an order: forbidden content is
    // reported before an unknown category.
    QTest::newRow("</html> in category") << "N" << ok << "</html>"
                                         << "category holds";
    QTest::newRow("unknown category") << "N" << ok << "Cars"
                                      << "unknown category";
    QTest::newRow("ftp") << "N"
                         << "ftp://cam.example/a.jpg"
                         << "General"
                         << "not an http";
    // Cam lists hold addresses without a scheme: they are http.
    QTest::newRow("no scheme") << "N"
                               << "cam.example/a.jpg"
                               << "General"
                               << "";
    // The text before the colon must be taken as a host with a port, not as a scheme.
    QTest::newRow("no scheme, with port") << "N"
                                          << "cam.example:8080/a.jpg"
                                          << "General"
                                          << "";
    QTest::newRow("no scheme, no host") << "N"
                                        << "/a.jpg"
                                        << "General"
                                        << "not an http";
    QTest::newRow("file") << "N"
                          << "file:///etc/passwd"
                          << "General"
                          << "not an http";
    QTest::newRow("no host") << "N"
                             << "http:///a.jpg"
                             << "General"
                             << "not an http";
  }
  void refusals() {
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, category);
    QFETCH(QString, refusal);
    // The fields go in as category, name, URL, unlike the order of the columns; all three are
    // strings, so a swap would still compile.
    const QString got = submissionrules::refusal({category, name, url});
    // Every string contains the empty string, so contains() alone would let an accepted row pass
    // whatever refusal came back.
    if (refusal.isEmpty())
      QVERIFY2(got.isEmpty(), qPrintable(got));
    else
      QVERIFY2(got.contains(refusal), qPrintable(got));
  }
};

QTEST_GUILESS_MAIN(TestSubmissionRules)
#include "tst_submissionrules.moc"
