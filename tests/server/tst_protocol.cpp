/*
 * Starts one directory server as a process of its own and talks to it the way clients do: through
 * PageFetcher and the widgets, and through raw requests on fresh connections. Around it, the
 * command line and directly opened stores change the same database, and a web server in this
 * process plays the cams. The cases share that server, its database and its hourly submission
 * counts, and QtTest runs them in the order they are declared, so cams and counts left by one case
 * are there for the next. Cases that need other settings start a second server.
 */
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTreeWidget>
#include <QtTest>

#include "ServerFixture.h"
#include "app/AddCamPanel.h"
#include "camlist/ListFile.h"
#include "common/Cp1252.h"
#include "directory/InternetListWindow.h"
#include "directory/PageFetcher.h"
#include "net/DirectoryProtocol.h"
#include "server/DirectoryStore.h"
#include "server/Thumbnail.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHttpServer.h"

namespace {

// The explicit length keeps the NUL bytes inside the array.
const QByteArray kJpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);

// The directory every case starts from: a few named cams, then 1,200 cams
// in Traffic, so that category is cut at 1,000.
std::vector<listfile::Record> startingCams() {
  // The dash, the curly quotes, the Ÿ and the € exist in Windows-1252 but not in Latin-1, so a
  // mix-up of the two encodings shows in these names.
  std::vector<listfile::Record> cams = {
      {"Animals", "Zoo Gate", "http://zoo.example/gate.jpg"},
      {"Cities", QString::fromUtf8("Zürich – Bellevue"), "http://zh.example/b.jpg"},
      {"Animals", "Penguin Pool", "http://zoo.example/penguins.jpg"},
      {"Sights", QString::fromUtf8("Café “Ÿ” €"), "http://cafe.example/c.jpg"},
  };
  // Imported last and in rising order, these are the newest cams, Road 1199 the newest of them. A
  // reply of 1,000 therefore runs from Road 1199 down to Road 200.
  for (int i = 0; i < 1200; ++i)
    cams.push_back(
        {"Traffic", QString("Road %1").arg(i), QString("http://road.example/%1.jpg").arg(i)});
  return cams;
}

// One request on a fresh connection, read to the server's close. Events run
// meanwhile, so the cams' test server in this process can answer the check.
QByteArray exchange(quint16 port, const QByteArray& bytes, bool* closed = nullptr) {
  QTcpSocket s;
  QByteArray got;
  QEventLoop loop;
  // The handlers are connected before connectToHost, so no signal can be missed, and the request
  // is written only once there is a connection.
  QObject::connect(&s, &QTcpSocket::connected, [&] { s.write(bytes); });
  QObject::connect(&s, &QTcpSocket::readyRead, [&] { got += s.readAll(); });
  QObject::connect(&s, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  QObject::connect(&s, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
  // The last way out, for a server that neither answers nor closes. With the loop as receiver, a
  // timer still pending when this function returns finds nothing to call.
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  s.connectToHost("127.0.0.1", port);
  loop.exec();
  // Takes what is still in the socket's buffer when the loop ends.
  got += s.readAll();
  // After the 10-second timeout the socket is still connected, so false here means that the server
  // did not close.
  if (closed) *closed = s.state() != QAbstractSocket::ConnectedState;
  return got;
}

// The target goes into the request line as it is, so it must already be percent-encoded. Extra
// headers need their own line ends; the empty line that ends the head is added here. The result is
// the whole reply, status line and head included, so callers look for the first empty line to get
// at the body.
QByteArray get(quint16 port, const QByteArray& target, const QByteArray& headers = {}) {
  return exchange(port, "GET " + target + " HTTP/1.0\r\nHost: x\r\n" + headers + "\r\n");
}

QStringList names(const QList<directory::Record>& records) {
  QStringList out;
  for (const auto& r : records) out += r.name;
  return out;
}

}  // namespace

// Members are destroyed in reverse order, so the server object goes before the temporary directory
// its files may lie in. The server, the database and the cams' web server are set up once and used
// by all the cases.
class TestProtocol : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QString db;
  fixture::Server server;
  TestHttpServer* cams = nullptr;  // the cams' own web server

  // The page fetcher's whole reply to one address.
  QString retrieve(const QString& address) {
    PageFetcher fetcher;
    // The spy has to exist before Retrieve, or an early Finished would be lost. On a timeout the
    // reply is a null string, which fails the comparisons of the callers.
    QSignalSpy finished(&fetcher, &PageFetcher::Finished);
    fetcher.Retrieve(address);
    if (!finished.wait(10000)) return QString();
    return finished.first().first().toString();
  }

  // Each waiting cam is one line of tab-separated fields, the id first and the address last.
  // Callers pick their line by address and cut out field 0 when they need the id for approve. The
  // command runs anew on each call, so the result can be polled.
  QString pending() { return fixture::command({"pending", "--db", db}).out; }

 private Q_SLOTS:
  // The import comes before the start, so the server has the cams from its first request on.
  // Loopback is named as the trusted proxy, which lets a case choose its sender with an X-Real-IP
  // header. Port 0 for the metrics lets the system pick a free one.
  void initTestCase() {
    QVERIFY(dir.isValid());
    db = fixture::freshDatabase(dir);
    const QString list = dir.filePath("list.dat");
    QVERIFY(listfile::write(list, listfile::encode(startingCams())));
    const fixture::Run imported = fixture::command({"import", list, "--db", db});
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
    // The cams' test server is on loopback, which only a LAN directory checks.
    QVERIFY(server.start(
        db, {"--request-timeout-ms", "1500", "--check-timeout-ms", "1500", "--trusted-proxy",
             "127.0.0.1", "--allow-private", "--metrics-listen", "127.0.0.1:0"}));
    // The port is known only after the start, and the variable has to be set before the first
    // case, so that the client code asks this server.
    qputenv("OVISTO_DIRECTORY", server.hostPort().toLatin1());
    cams = new TestHttpServer(this);
  }

  void pageFetcherReadsEveryQuery_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("names");  // empty: the no-result marker
    // Newest first: Penguin Pool was imported after Zoo Gate.
    QTest::newRow("category") << directory::categoryQuery("Animals")
                              << QStringList{"Penguin Pool", "Zoo Gate"};
    QTest::newRow("Windows-1252 names")
        << directory::categoryQuery("Sights") << QStringList{QString::fromUtf8("Café “Ÿ” €")};
    QTest::newRow("empty category") << directory::categoryQuery("People") << QStringList{};
    QTest::newRow("unknown category") << directory::categoryQuery("Cars") << QStringList{};
    QTest::newRow("search") << directory::searchQuery("penguin") << QStringList{"Penguin Pool"};
    // Both words have to match, in either case. The word zoo alone would also find Penguin Pool
    // through its host zoo.example; gate narrows it down to one.
    QTest::newRow("search, two words")
        << directory::searchQuery("ZOO gate") << QStringList{"Zoo Gate"};
    QTest::newRow("search, Windows-1252") << directory::searchQuery(QString::fromUtf8("zürich"))
                                          << QStringList{QString::fromUtf8("Zürich – Bellevue")};
    QTest::newRow("search by host")
        << directory::searchQuery("cafe.example") << QStringList{QString::fromUtf8("Café “Ÿ” €")};
    QTest::newRow("search, nothing") << directory::searchQuery("volcano") << QStringList{};
    // A search made of blanks finds nothing, rather than everything.
    QTest::newRow("search, no words") << directory::searchQuery("  ") << QStringList{};
  }
  void pageFetcherReadsEveryQuery() {
    QFETCH(QString, address);
    QFETCH(QStringList, names);
    const QString reply = retrieve(address);
    QVERIFY(reply.startsWith("HTTP/1.0 200 OK\r\n"));
    // The head ends at the first empty line. Its four characters are skipped wherever the body is
    // meant, hence the 4 below.
    const qsizetype head = reply.indexOf("\r\n\r\n");
    QVERIFY(reply.left(head).contains("Content-Type: text/plain"));
    // For the no-result marker, 13 characters long, this looks for a length of 13. The line end in
    // the pattern keeps 13 from matching 130. It also means that another header has to follow,
    // since left(head) leaves out the line end of the last one. Counting characters works because
    // the reply holds one per byte.
    QVERIFY(
        reply.left(head).contains(QString("Content-Length: %1\r\n").arg(reply.size() - head - 4)));
    const directory::Reply parsed = directory::parseReply(reply);
    QCOMPARE(parsed.noCams, names.isEmpty());
    // The leading colons reach the helper function, which the fetched variable of the same name
    // hides.
    QCOMPARE(::names(parsed.records), names);
    // Exactly the fields: none after the last.
    if (!names.isEmpty()) QVERIFY(!reply.endsWith(QChar(0xFF)));
    if (names.isEmpty()) QCOMPARE(reply.mid(head + 4), QString("No Luck090877"));
  }

  void repliesHoldAThousandCamsNewestFirst_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("category") << directory::categoryQuery("Traffic");
    // This expects Road 1199 to be the newest cam of all, so the case has to run before the ones
    // that approve others.
    QTest::newRow("newest") << directory::newestQuery();
    QTest::newRow("search") << directory::searchQuery("road");
  }
  void repliesHoldAThousandCamsNewestFirst() {
    QFETCH(QString, address);
    const directory::Reply parsed = directory::parseReply(retrieve(address));
    // 1,200 cams match and the reply stops at 1,000: 1199 down to 200 is exactly 1,000 numbers.
    QCOMPARE(parsed.records.size(), 1000);
    QCOMPARE(parsed.records.first().name, QString("Road 1199"));
    QCOMPARE(parsed.records.last().name, QString("Road 200"));
    QCOMPARE(parsed.records.first().url, QString("http://road.example/1199.jpg"));
  }

  void internetListSearchesListsAndImports() {
    ScriptedDialogs dialogs;
    QStringList imported;
    InternetListTargets targets;
    // Takes the place of the application's own import: the file the window hands over is parsed
    // here, and its records are kept for the comparison at the end.
    targets.LoadFile = [&](const QString& path) {
      const listfile::Parsed p = listfile::parse(listfile::readFile(path), true);
      for (const auto& r : p.records) imported += r.category + "|" + r.name + "|" + r.urlField;
    };
    targets.Preview = [](const QString&) {};
    InternetListWindow window(targets);
    window.show();

    // The search asks for its words in a dialog, so the answer has to be queued before the action
    // is triggered. It finds two cams, Zoo Gate by name and Penguin Pool by host.
    dialogs.inputs.enqueue(QString("zoo"));
    window.findChild<QAction*>("mnuOptSearch")->trigger();
    QTRY_COMPARE(window.windowTitle(), QString("Finished [Found 2 Cams]"));

    // Replies arrive later, so the title is polled. Two queries in a row must end in different
    // titles, or the poll would pass at once on the old one; here they go from 2 cams to none to
    // 1.
    window.findChild<QAction*>("mnuOptDownIt_2")->trigger();  // Buildings: none yet
    QTRY_COMPARE(window.windowTitle(), QString("Finished [No Cams Found]"));
    QCOMPARE(window.rows().size(), 0);

    window.findChild<QAction*>("mnuOptDownIt_3")->trigger();  // Cities
    QTRY_COMPARE(window.windowTitle(), QString("Finished [Found 1 Cams]"));
    // The cams are selected first and then added. LoadFile has to be called within the second
    // click, because the comparison follows without waiting.
    QTest::mouseClick(window.findChild<QPushButton*>("cmdAll"), Qt::LeftButton);
    QTest::mouseClick(window.findChild<QPushButton*>("cmdAdd"), Qt::LeftButton);
    QCOMPARE(imported,
             QStringList{QString::fromUtf8("Cities|Zürich – Bellevue|http://zh.example/b.jpg")});
  }

  void newestKeepsReplyOrder() {
    ScriptedDialogs dialogs;
    InternetListWindow window(InternetListTargets{[](const QString&) {}, [](const QString&) {}});
    window.show();
    window.findChild<QAction*>("mnuOptNew")->trigger();
    QTRY_COMPARE(window.windowTitle(), QString("Finished [Found 1000 Cams]"));
    // Sorted by name, the list would start with Road 1000 instead.
    QCOMPARE(window.rows().first().name, QString("Road 1199"));
    QCOMPARE(window.rows().at(1).name, QString("Road 1198"));
  }

  void addCamPanelSubmissionLandsInTheQueue() {
    // The script has to wait in the queue before the form is sent, because the server's check
    // fetches the picture on its own soon after.
    cams->enqueue(TestHttpServer::chunked(TestHttpServer::response(200, kJpeg), {}));
    const QString camUrl = QString("http://%1/live/harbour.jpg").arg(cams->hostPort());
    // The cams' server is shared by the cases, so requests are compared with the count before and
    // not with a fixed number.
    const int before = cams->requests().size();
    AddCamPanel panel([](const QString&, const QString&, const QString&) {});
    panel.show();
    panel.Reset();
    panel.findChild<QComboBox*>("cmbCat")->setCurrentText("Sights");
    // The & and the = separate fields in a query and the é is not ASCII, so the name arrives whole
    // only if the panel escapes it and the server decodes it the same way.
    panel.findChild<QLineEdit*>("txtName")->setText(QString::fromUtf8("Harbour & Quay = Café"));
    panel.findChild<QLineEdit*>("txtUrl")->setText(camUrl);
    panel.findChild<QCheckBox*>("chkAdd")->setChecked(true);
    QTest::mouseClick(panel.findChild<QPushButton*>("cmdAdd"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(pending().contains(camUrl), 10000);
    const QString line = pending().split('\n').filter(camUrl).value(0);
    QVERIFY2(line.contains(QString::fromUtf8("\tSights\tHarbour & Quay = Café\t") + camUrl),
             qPrintable(line));
    // The sender on record is the address of the connection itself.
    QVERIFY(line.contains("\t127.0.0.1\t"));
    QCOMPARE(cams->requests().size(), before + 1);  // fetched once
    // Not published until approved.
    const directory::Reply sights =
        directory::parseReply(retrieve(directory::categoryQuery("Sights")));
    // This is the one Sights cam from the import.
    QCOMPARE(sights.records.size(), 1);
  }

  void refusedSubmissionsGiveAReason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");
    // Duplicates are found by address: the name differs from that of the listed cam. The next two
    // rows leave out the scheme, or change the case of scheme and host and write out the default
    // port, and still have to count as the same cam.
    QTest::newRow("already listed") << "Zoo"
                                    << "http://zoo.example/gate.jpg"
                                    << "already listed";
    QTest::newRow("already listed, without scheme") << "Zoo"
                                                    << "zoo.example/gate.jpg"
                                                    << "already listed";
    QTest::newRow("already listed, other spelling") << "Zoo"
                                                    << "HTTP://ZOO.Example:80/gate.jpg"
                                                    << "already listed";
    // Byte 255 separates the fields in the directory's replies, so a name holding it would break
    // up its own record.
    QTest::newRow("byte 255 in name") << QString("a") + QChar(0xFF) << "CAM/a.jpg"
                                      << "name holds";
    QTest::newRow("not http") << "Ftp"
                              << "ftp://cams.example/a.jpg"
                              << "not an http";
    // One character above the limit of 200.
    QTest::newRow("too long") << QString(201, 'n') << "CAM/b.jpg"
                              << "longer than 200";
  }
  void refusedSubmissionsGiveAReason() {
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, reason);
    // Refused before anything is fetched.
    const int fetched = cams->requests().size();
    // Only the capitals are replaced, so the ftp row keeps its lower-case cams. Rows with CAM
    // point at a server that could answer, which gives the unchanged request count below its
    // meaning.
    url.replace("CAM", "http://" + cams->hostPort());
    // The sender's last number is the hex code of the last letter of the row's name, d giving 64,
    // so that code has to consist of decimal digits. The rows share one /24, which counts as one
    // sender, so no more than ten of them fit into the hourly allowance.
    const QString path =
        PageFetcher::parseAddress(directory::submissionQuery(name, url, "General")).path;
    // Each case from an address of its own, through the trusted proxy.
    const QByteArray reply = get(
        server.port(), cp1252::encode(path),
        "X-Real-IP: 198.51.100." + QByteArray(QTest::currentDataTag()).toHex().right(2) + "\r\n");
    const QByteArray body = reply.mid(reply.indexOf("\r\n\r\n") + 4);
    QVERIFY2(reply.startsWith("HTTP/1.0 400"), reply.constData());
    QVERIFY2(body.startsWith("Refused: ") && QString::fromLatin1(body).contains(reason),
             body.constData());
    // The reason is a single line, ended once.
    QVERIFY(body.endsWith("\r\n") && body.count('\n') == 1);
    QVERIFY(!pending().contains(url));
    QCOMPARE(cams->requests().size(), fetched);
  }

  // Whatever the check finds, the sender hears the same at once; what it
  // found is for the operator.
  void checkOutcomesGoToTheRefusedListNotTheSender_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("camReply");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a picture")
        << "/page.html" << TestHttpServer::response(200, "<html>hi</html>", "text/html")
        << "not answer with a picture";
    QTest::newRow("missing picture")
        << "/gone.jpg" << TestHttpServer::response(404, "no", "text/html") << "File not found";
  }
  void checkOutcomesGoToTheRefusedListNotTheSender() {
    QFETCH(QString, path);
    QFETCH(QByteArray, camReply);
    QFETCH(QString, reason);
    cams->enqueue(TestHttpServer::chunked(camReply, {}));
    const QString url = "http://" + cams->hostPort() + path;
    const QString target =
        PageFetcher::parseAddress(directory::submissionQuery("Odd", url, "General")).path;
    // The length of the path, 10 or 9, becomes the third number of the sender's address, so the
    // two rows come from different networks and draw on different allowances.
    const QByteArray reply = get(server.port(), cp1252::encode(target),
                                 "X-Real-IP: 198.18." + QByteArray::number(path.size()) + ".1\r\n");
    // The same text in both rows, and the same as for a good picture: the answer goes out before
    // the check has ended.
    QCOMPARE(reply.mid(reply.indexOf("\r\n\r\n") + 4),
             QByteArray("Thank you: your cam will be checked and reviewed.\r\n"));
    QVERIFY(reply.startsWith("HTTP/1.0 200"));
    // The check runs on after the reply, so its outcome has to be polled for.
    QTRY_VERIFY_WITH_TIMEOUT(
        fixture::command({"pending", "--refused", "--db", db}).out.contains(url), 10000);
    const QString line =
        fixture::command({"pending", "--refused", "--db", db}).out.split('\n').filter(url).value(0);
    QVERIFY2(line.contains(reason) && line.contains("\tGeneral\tOdd\t"), qPrintable(line));
    QVERIFY(!pending().contains(url));
    QTRY_VERIFY_WITH_TIMEOUT(server.errors().contains("refused " + url.toLatin1()), 5000);
  }

  void schemeLessSubmissionIsTakenAsHttp() {
    cams->enqueue(TestHttpServer::chunked(TestHttpServer::response(200, kJpeg), {}));
    const QString url = cams->hostPort() + "/plain.jpg";
    const QString target =
        PageFetcher::parseAddress(directory::submissionQuery("Plain", url, "General")).path;
    const QByteArray reply =
        get(server.port(), cp1252::encode(target), "X-Real-IP: 198.18.200.1\r\n");
    QVERIFY2(reply.startsWith("HTTP/1.0 200"), reply.constData());
    // The address is stored as it was sent. The tab before it shows that no scheme was put in
    // front, and the line end that nothing was added behind.
    QTRY_VERIFY_WITH_TIMEOUT(pending().contains("\t" + url + "\n"), 10000);
    // The same cam with a scheme is a duplicate now.
    const QString again =
        PageFetcher::parseAddress(directory::submissionQuery("Plain", "http://" + url, "General"))
            .path;
    // The first cam is still waiting for approval, so the search for duplicates has to cover the
    // queue as well as the published cams.
    QVERIFY(get(server.port(), cp1252::encode(again), "X-Real-IP: 198.18.201.1\r\n")
                .contains("already listed or waiting"));
  }

  // The check keeps the picture it fetched as a small JPEG; the browse page
  // shows it once the cam is approved, and a cam without one shows none.
  void anApprovedCamShowsTheThumbnailTheCheckMade() {
    const QByteArray png = fixture::picture({640, 480}, QColor(200, 30, 30));
    cams->enqueue(TestHttpServer::chunked(TestHttpServer::response(200, png, "image/png"), {}));
    const QString url = "http://" + cams->hostPort() + "/thumbed.png";
    const QString target =
        PageFetcher::parseAddress(directory::submissionQuery("Thumbed", url, "Science")).path;
    QVERIFY(get(server.port(), cp1252::encode(target), "X-Real-IP: 198.18.210.1\r\n")
                .startsWith("HTTP/1.0 200"));
    QTRY_VERIFY_WITH_TIMEOUT(pending().contains(url), 10000);
    // Field 0 of the cam's line is the id that approve takes.
    const QString id = pending().split('\n').filter(url).value(0).section('\t', 0, 0);
    QCOMPARE(fixture::command({"approve", id, "--db", db}).exitCode, 0);

    // The picture's path follows from the cam's address through thumbnail::idOf, so it can be
    // worked out here without reading the page.
    const QByteArray thumbPath = "/thumb/" + thumbnail::idOf(url).toLatin1() + ".jpg";
    // The command writes to the database and the server notices a little later, so the page is
    // polled before the checks that look at it once.
    QTRY_VERIFY_WITH_TIMEOUT(get(server.port(), "/?cat=Science").contains("Thumbed"), 5000);
    const QByteArray page = get(server.port(), "/?cat=Science");
    QVERIFY2(page.contains("<img class=\"thumb\" src=\"" + thumbPath + "\""), page.constData());
    const QByteArray thumb = get(server.port(), thumbPath);
    QVERIFY2(thumb.startsWith("HTTP/1.0 200"), thumb.left(200).constData());
    const QByteArray head = thumb.left(thumb.indexOf("\r\n\r\n"));
    QVERIFY(head.contains("Content-Type: image/jpeg"));
    QVERIFY(head.contains("Cache-Control: public, max-age=86400"));
    const QImage small = QImage::fromData(thumb.mid(thumb.indexOf("\r\n\r\n") + 4), "JPEG");
    // Both sides shrink by the same factor: 640 / 4 = 160 and 480 / 4 = 120.
    QCOMPARE(small.size(), QSize(160, 120));
    // JPEG is lossy, so the red of 200 may come back slightly changed.
    QVERIFY(qAbs(small.pixelColor(80, 60).red() - 200) < 16);

    // The cams imported without a check have none, nor does an unknown id.
    const QByteArray animals = get(server.port(), "/?cat=Animals");
    QVERIFY(animals.contains("Zoo Gate") && !animals.contains("<img"));
    QVERIFY(
        get(server.port(), "/thumb/" + QByteArray(32, '0') + ".jpg").startsWith("HTTP/1.0 404"));
    // Names that are no proper id get the same 404 as an unknown one.
    for (const QByteArray bad : {"/thumb/../x.jpg", "/thumb/ABC.jpg", "/thumb/x"})
      QVERIFY2(get(server.port(), bad).startsWith("HTTP/1.0 404"), bad.constData());

    // Taken off the directory, the cam's picture goes with it.
    QCOMPARE(fixture::command({"remove", url, "--db", db}).exitCode, 0);
    // Once the page has dropped the cam, its picture has to be gone too: the next request is made
    // once, without polling.
    QTRY_VERIFY_WITH_TIMEOUT(!get(server.port(), "/?cat=Science").contains("Thumbed"), 5000);
    QVERIFY(get(server.port(), thumbPath).startsWith("HTTP/1.0 404"));
  }

  void tenSubmissionsAnHourPerAddress() {
    // An ftp address is refused with 400 before any fetch and leaves nothing in the queue, but it
    // still uses up the allowance. That makes it a cheap way to count to ten.
    const QByteArray target = "/ovisto/?n=A&a=ftp://x/a.jpg&c=General";
    for (int i = 0; i < 10; ++i)
      QVERIFY(get(server.port(), target, "X-Real-IP: 203.0.113.5\r\n").startsWith("HTTP/1.0 400"));
    const QByteArray eleventh = get(server.port(), target, "X-Real-IP: 203.0.113.5\r\n");
    QVERIFY2(eleventh.startsWith("HTTP/1.0 429"), eleventh.constData());
    QVERIFY(eleventh.contains("Refused: too many submissions"));
    // The same /24 and the same /64 are one sender.
    QVERIFY(get(server.port(), target, "X-Real-IP: 203.0.113.6\r\n").startsWith("HTTP/1.0 429"));
    // The next /24 has an allowance of its own.
    QVERIFY(get(server.port(), target, "X-Real-IP: 203.0.114.6\r\n").startsWith("HTTP/1.0 400"));
    // Ten different addresses, ending in 1 to a in hex, use up the one allowance of their /64. The
    // next address differs only in its lower half and is refused; the last one has another fourth
    // group and is let through.
    for (int i = 0; i < 10; ++i)
      QVERIFY(get(server.port(), target,
                  "X-Real-IP: 2001:db8:5:6::" + QByteArray::number(i + 1, 16) + "\r\n")
                  .startsWith("HTTP/1.0 400"));
    QVERIFY(get(server.port(), target, "X-Real-IP: 2001:db8:5:6:ffff::1\r\n")
                .startsWith("HTTP/1.0 429"));
    QVERIFY(
        get(server.port(), target, "X-Real-IP: 2001:db8:5:7::1\r\n").startsWith("HTTP/1.0 400"));
  }

  // A header that is no address counts as the proxy itself.
  void aRealIpThatIsNoAddressCountsAsTheProxy() {
    const QByteArray target = "/ovisto/?n=A&a=ftp://x/a.jpg&c=General";
    bool limited = false;
    // Earlier cases may have used part of loopback's allowance, so the limit can come at any
    // request up to the eleventh. Afterwards that allowance is spent on the shared server, so
    // later submissions there need an X-Real-IP header of their own.
    for (int i = 0; i <= 10 && !limited; ++i)
      limited = get(server.port(), target, "X-Real-IP: nobody-" + QByteArray::number(i) + "\r\n")
                    .startsWith("HTTP/1.0 429");
    QVERIFY(limited);
    // The request was sent with n and a ahead of c, but the logged line starts with c: the
    // submitted name and address do not stand before it.
    QTRY_VERIFY_WITH_TIMEOUT(server.errors().contains("127.0.0.1 \"GET /ovisto/?c=General"), 5000);
  }

  // Only the trusted proxy may name the sender; anyone else is counted as
  // themselves whatever header they send.
  void aSenderCannotNameAnotherAddress() {
    // The shared server trusts loopback as a proxy, so this case needs one that was started
    // without --trusted-proxy.
    fixture::Server direct;
    QVERIFY(direct.start(db));
    const QByteArray target = "/ovisto/?n=A&a=ftp://x/a.jpg&c=General";
    bool limited = false;
    for (int i = 0; i <= 10 && !limited; ++i)
      limited = get(direct.port(), target, "X-Real-IP: 192.0.2." + QByteArray::number(i) + "\r\n")
                    .startsWith("HTTP/1.0 429");
    QVERIFY(limited);
  }

  void badRequestsAreAnsweredAndOthersStillServed_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("unknown path") << QByteArray("GET /admin HTTP/1.0\r\n\r\n") << QByteArray("404");
    QTest::newRow("malformed query")
        << QByteArray("GET /ovisto/index.cgi?cat HTTP/1.0\r\n\r\n") << QByteArray("400");
    QTest::newRow("a body") << QByteArray(
                                   "GET /ovisto/index.cgi?new=1 HTTP/1.0\r\n"
                                   "Content-Length: 4\r\n\r\nbody")
                            << QByteArray("400");
    QTest::newRow("request line over 8 KiB")
        << "GET /ovisto/index.cgi?q=" + QByteArray(9000, 'a') + " HTTP/1.0\r\n\r\n"
        << QByteArray("400");
    // No line end ever comes, so the server has to give up by length instead of waiting for the
    // rest of the line.
    QTest::newRow("endless line") << QByteArray(20000, 'x') << QByteArray("400");
    // The first byte is NUL, so without the length of 8 the request would be empty.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xFF\r\n\r\n", 8) << QByteArray("400");
    QTest::newRow("NUL in a category")
        << QByteArray("GET /ovisto/index.cgi?cat=Ani%00mals HTTP/1.0\r\n\r\n") << QByteArray("400");
    QTest::newRow("bare CR") << QByteArray(
                                    "GET /ovisto/index.cgi?new=1 HTTP/1.0\r\nX: a\rb\r\n\r\n")
                             << QByteArray("400");
    QTest::newRow("health off the public listener")
        << QByteArray("GET /healthz HTTP/1.0\r\n\r\n") << QByteArray("404");
    QTest::newRow("metrics off the public listener")
        << QByteArray("GET /metrics HTTP/1.0\r\n\r\n") << QByteArray("404");
    // A full address as the target is accepted and its path used. The reply is still HTTP/1.0, as
    // the comparison of the status line demands for all rows.
    QTest::newRow("absolute form")
        << QByteArray("GET http://x/ovisto/index.cgi?cat=Animals HTTP/1.1\r\nHost: x\r\n\r\n")
        << QByteArray("200");
    // The decoded text is just a category that no cam has, so the answer is an ordinary 200. The
    // Animals query that follows each row shows that the cams are still there.
    QTest::newRow("SQL in a query")
        << QByteArray("GET /ovisto/index.cgi?cat=%27%3B+DROP+TABLE+cams%3B+-- HTTP/1.0\r\n\r\n")
        << QByteArray("200");
  }
  void badRequestsAreAnsweredAndOthersStillServed() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, status);
    bool closed = false;
    // The flag tells an answer followed by a close from one that leaves the connection open until
    // the timeout.
    const QByteArray reply = exchange(server.port(), bytes, &closed);
    QVERIFY2(reply.startsWith("HTTP/1.0 " + status), reply.left(80).constData());
    QVERIFY(closed);
    QVERIFY(get(server.port(), "/ovisto/index.cgi?cat=Animals").contains("Penguin Pool"));
  }

  void pipelinedRequestsGetTheFirstAnswerThenTheClose() {
    bool closed = false;
    // Both requests go out in one write, so the second is already there when the first is
    // answered. It must be dropped and not served.
    const QByteArray reply =
        exchange(server.port(),
                 "GET /ovisto/index.cgi?cat=Animals HTTP/1.1\r\nHost: x\r\n\r\n"
                 "GET /ovisto/index.cgi?cat=Cities HTTP/1.1\r\nHost: x\r\n\r\n",
                 &closed);
    QVERIFY(closed);
    QVERIFY(reply.startsWith("HTTP/1.0 200"));
    QCOMPARE(reply.count("HTTP/1.0"), 1);
    QVERIFY(reply.contains("Penguin Pool"));
    QVERIFY(!reply.contains("Bellevue"));
  }

  void everyRequestIsLogged() {
    get(server.port(), "/ovisto/index.cgi?cat=Animals&x=%00");
    get(server.port(), "/ovisto/index.cgi?new=1", "X-Real-IP: 192.0.2.77\r\n");
    // time, client, request line, status, bytes, microseconds
    const QRegularExpression bad(
        R"(\n\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 )"
        R"("GET /ovisto/index\.cgi\?cat=Animals&x=%00 HTTP/1\.0" 400 \d+ \d+\n)");
    // The log is polled because it may arrive after the reply. The target is logged as sent, with
    // %00 not decoded, and the leading line end ties the time to the start of a line.
    QTRY_VERIFY_WITH_TIMEOUT(bad.match(server.errors()).hasMatch(), 5000);
    const QRegularExpression proxied(
        R"(Z 192\.0\.2\.77 "GET /ovisto/index\.cgi\?new=1 HTTP/1\.0" 200 (\d+) \d+\n)");
    QTRY_VERIFY_WITH_TIMEOUT(proxied.match(server.errors()).hasMatch(), 5000);
    const qint64 bytes = proxied.match(server.errors()).captured(1).toLongLong();
    // The logged count covers the whole reply, head included. Comparing it with a second request
    // works as long as the newest cams do not change in between.
    QCOMPARE(bytes, get(server.port(), "/ovisto/index.cgi?new=1").size());
  }

  void healthAndMetricsOnTheirOwnListener() {
    const QByteArray health = get(server.metricsPort(), "/healthz");
    QVERIFY2(health.startsWith("HTTP/1.0 200"), health.constData());
    // The public queries are not served there.
    QVERIFY(get(server.metricsPort(), "/ovisto/index.cgi?new=1").startsWith("HTTP/1.0 404"));
    get(server.port(), "/ovisto/index.cgi?cat=Animals");
    get(server.port(), "/ovisto/index.cgi?q=zoo+gate");
    get(server.port(), "/ovisto/index.cgi?q=gate+zoo");  // the same words: from the cache
    // Read after the queries above, so that they are counted in it.
    const QByteArray metrics = get(server.metricsPort(), "/metrics");
    QVERIFY(metrics.startsWith("HTTP/1.0 200"));
    for (const char* name : {"ovisto_requests_total{path=\"category\",status=\"200\"} ",
                             "ovisto_requests_total{path=\"other\",status=\"404\"} ",
                             "ovisto_request_duration_seconds_bucket{le=\"0.01\"} ",
                             "ovisto_request_duration_seconds_bucket{le=\"+Inf\"} ",
                             "ovisto_request_duration_seconds_count ", "ovisto_cache_hits_total ",
                             "ovisto_searches_total ", "ovisto_checks_in_flight ",
                             "ovisto_checks_queued ", "ovisto_pending_cams ",
                             "ovisto_store_errors_total ", "# TYPE ovisto_requests_total counter"})
      QVERIFY2(metrics.contains(name), name);
    // The line end before the name and the blank after it skip the comment lines and longer names.
    // Those two characters are the 2 in the sum: ovisto_searches_total has 21, so its number
    // starts 23 after the match.
    const auto value = [&](const QByteArray& name) {
      const qsizetype at = metrics.indexOf("\n" + name + " ");
      return metrics.mid(at + name.size() + 2).split('\n').first().toLongLong();
    };
    // The counters run over the server's whole life and hold what earlier cases did, so only lower
    // bounds can be checked.
    QVERIFY(value("ovisto_searches_total") >= 2);
    QVERIFY(value("ovisto_cache_hits_total") >= 2);
  }

  void aSecondServeOnTheSamePortIsRefused() {
    const fixture::Run second =
        fixture::command({"serve", "--db", db, "--listen", server.hostPort(), "--threads", "1"});
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains(QString("port %1 is already served by pid %2")
                                     .arg(server.hostPort())
                                     .arg(server.pid())),
             qPrintable(second.err));
    // The refused start must leave the first server working.
    QVERIFY(get(server.port(), "/ovisto/index.cgi?cat=Animals").contains("Zoo Gate"));
  }

  // A cache rebuild comes from the database's notification on PostgreSQL
  // and from the poll on SQLite, which has none.
  void changesArriveByNotificationOrPoll() {
    // Asks for the metrics anew on each call, so that the same counter can be read before and
    // after the change.
    const auto count = [&](const QByteArray& name) {
      const QByteArray metrics = get(server.metricsPort(), "/metrics");
      const qsizetype at = metrics.indexOf("\n" + name + " ");
      return metrics.mid(at + name.size() + 2).split('\n').first().toLongLong();
    };
    const qint64 notices = count("ovisto_refreshes_by_notice_total");
    const qint64 polls = count("ovisto_refreshes_by_poll_total");
    {
      // Puts the cam straight into the queue, past the server and its check. The block gives up
      // the store before the commands below work on the same database.
      auto store = openStore({db, "notify", false, false});
      QVERIFY(store->addPending({0, {"People", "Notice", "http://notice.example/a.jpg"}, "x", 1}));
    }
    const QString id = pending().split('\n').filter("notice.example").value(0).section('\t', 0, 0);
    QCOMPARE(fixture::command({"approve", id, "--db", db}).exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(get(server.port(), "/ovisto/index.cgi?cat=People").contains("Notice"),
                             5000);
    // The page already shows the cam, so the refresh is over and the counters can be read once.
    // Two writes were made, the queueing and the approval, but the total may rise by one only, and
    // only on the counter that fits the database.
    if (fixture::onPostgresql()) {
      QCOMPARE(count("ovisto_refreshes_by_notice_total"), notices + 1);
      QCOMPARE(count("ovisto_refreshes_by_poll_total"), polls);
    } else {
      QCOMPARE(count("ovisto_refreshes_by_notice_total"), notices);
      QCOMPARE(count("ovisto_refreshes_by_poll_total"), polls + 1);
    }
  }

  // At the cap a new client is served, and the connection idle longest
  // makes room for it.
  void theOldestIdleConnectionMakesRoom() {
    // The long request timeout keeps the server from closing the idle connections for their age,
    // so a close can be put down to the cap.
    fixture::Server capped;
    QVERIFY(capped.start(
        db, {"--threads", "1", "--max-connections", "8", "--request-timeout-ms", "60000"}));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Opened one after the other, so the front one has been idle longest. They fill the cap of 8,
    // and the request after the loop is the ninth connection.
    for (int i = 0; i < 8; ++i) {
      idle.push_back(std::make_unique<QTcpSocket>());
      idle.back()->connectToHost("127.0.0.1", capped.port());
      QVERIFY(idle.back()->waitForConnected(5000));
    }
    QVERIFY(get(capped.port(), "/ovisto/index.cgi?cat=Animals").contains("Zoo Gate"));
    // The socket learns of the close only while events run, which the polling macro sees to.
    QTRY_VERIFY_WITH_TIMEOUT(idle.front()->state() == QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(idle.back()->state(), QAbstractSocket::ConnectedState);
  }

  // Checks that hang (a cam server that never answers) hold at most 16
  // fetches and 1,000 waiting; past that the sender hears so.
  void aFloodOfSubmissionsIsCapped() {
    // Connections are taken but nothing ever reads or answers them, so each check hangs until its
    // own timeout.
    QTcpServer tarpit;
    QVERIFY(tarpit.listen(QHostAddress::LocalHost));
    QTemporaryDir floodDir;
    // With SQLite the flood goes into a file of its own, away from the cams of the other cases.
    const QString floodDb = fixture::onPostgresql() ? db : "sqlite:" + floodDir.filePath("f.db");
    if (!fixture::onPostgresql())
      QCOMPARE(fixture::command({"bench", "--cams", "1", "--db", floodDb}).exitCode, 0);
    fixture::Server flooded;
    // The check timeout of a minute is there so that running checks do not end and free their
    // places while the queue is being filled.
    QVERIFY(
        flooded.start(floodDb, {"--allow-private", "--trusted-proxy", "127.0.0.1",
                                "--check-timeout-ms", "60000", "--metrics-listen", "127.0.0.1:0"}));
    QByteArray busy;
    int accepted = 0;
    // 1,100 is more than the 1,016 that fit, so the loop should end with a busy reply and not by
    // its count.
    for (int i = 0; i < 1100 && busy.isEmpty(); ++i) {
      // The number in the address keeps the cam from being refused as a duplicate. The same number
      // gives the sender its own /24: 300 becomes 1 and 44, from 300 / 256 and its remainder.
      const QByteArray target = QString("/ovisto/?n=Flood&a=http://127.0.0.1:%1/%2.jpg&c=General")
                                    .arg(tarpit.serverPort())
                                    .arg(i)
                                    .toLatin1();
      // Each from a network of its own, so no hourly allowance runs out.
      const QByteArray from = "X-Real-IP: 10." + QByteArray::number(i / 256) + "." +
                              QByteArray::number(i % 256) + ".1\r\n";
      const QByteArray reply = get(flooded.port(), target, from);
      if (reply.startsWith("HTTP/1.0 503"))
        busy = reply;
      else if (reply.startsWith("HTTP/1.0 200"))
        ++accepted;
      else
        QFAIL(reply.constData());
    }
    QCOMPARE(busy.mid(busy.indexOf("\r\n\r\n") + 4), QByteArray("Busy, try later.\r\n"));
    // 16 are being fetched and 1,000 wait, so the request with i = 1016 is the first to be turned
    // away.
    QCOMPARE(accepted, 16 + 1000);
    const QByteArray metrics = get(flooded.metricsPort(), "/metrics");
    QVERIFY2(metrics.contains("\novisto_checks_in_flight 16\n"), metrics.constData());
    QVERIFY(metrics.contains("\novisto_checks_queued 1000\n"));
    // Serving goes on.
    QVERIFY(get(flooded.port(), "/ovisto/index.cgi?cat=Animals").startsWith("HTTP/1.0 200"));
  }

  void slowClientIsClosedWhileOthersAreServed() {
    QTcpSocket slow;
    QSignalSpy gone(&slow, &QTcpSocket::disconnected);
    slow.connectToHost("127.0.0.1", server.port());
    QVERIFY(slow.waitForConnected(5000));
    // The empty line that would end the head is left out, so the server keeps waiting for the
    // rest.
    slow.write("GET /ovisto/index.cgi?new=1 HTTP/1.0\r\nHost: x\r\n");
    QVERIFY(slow.waitForBytesWritten(5000));
    // Both serving threads still answer while it hangs.
    for (int i = 0; i < 4; ++i)
      QVERIFY(get(server.port(), "/ovisto/index.cgi?cat=Animals").contains("Zoo Gate"));
    // The connection has to be still open here, or the requests above would not have run beside a
    // hanging client. The close comes later, from the server's request timeout of 1,500 ms.
    QVERIFY(gone.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 10000);
    // It is closed without any reply.
    QCOMPARE(slow.readAll(), QByteArray());
  }

  void approvalReachesAnotherServeProcess() {
    fixture::Server other;
    QVERIFY(other.start(db));
    const QByteArray newest = "/ovisto/index.cgi?new=1";
    {
      auto store = openStore({db, "submit", false, false});
      QVERIFY(store->addPending({0, {"People", "Lake Side", "http://lake.example/a.jpg"}, "x", 1}));
    }
    const QString line = pending().split('\n').filter("lake.example").value(0);
    const QString id = line.section('\t', 0, 0);
    // A cam that only waits in the queue is not served.
    QVERIFY(!get(other.port(), newest).contains("Lake Side"));
    QCOMPARE(fixture::command({"approve", id, "--db", db}).exitCode, 0);
    // The approval was written by a third process, and both servers have to show it within a
    // second.
    QTRY_VERIFY_WITH_TIMEOUT(get(other.port(), newest).contains("Lake Side"), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(get(server.port(), newest).contains("Lake Side"), 1000);

    QCOMPARE(fixture::command({"remove", "http://lake.example/a.jpg", "--db", db}).exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!get(other.port(), "/ovisto/index.cgi?cat=People").contains("Lake"),
                             1000);
  }

  void lostDatabaseConnectionKeepsCachedRepliesAndComesBack() {
    if (!fixture::onPostgresql()) QSKIP("only a database server can drop its connections");
    fixture::Server other;
    QVERIFY(other.start(db));
    {
      // No host or database is named, so the PostgreSQL library takes them from its environment.
      // The block ends the query and the handle before removeDatabase, which would otherwise warn
      // that the connection is still in use.
      QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", "admin");
      QVERIFY(admin.open());
      QSqlQuery q(admin);
      // Ends all connections to this database but its own, those of the shared server included.
      QVERIFY(
          q.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                 "WHERE pid <> pg_backend_pid() AND datname = current_database()"));
    }
    QSqlDatabase::removeDatabase("admin");
    // Categories come from memory and need no connection.
    QVERIFY(get(other.port(), "/ovisto/index.cgi?cat=Animals").contains("Penguin Pool"));
    // Searches get a new connection of their own.
    QVERIFY(get(other.port(), "/ovisto/index.cgi?q=penguin").contains("Penguin Pool"));
    {
      auto store = openStore({db, "again", false, false});
      QVERIFY(
          store->addPending({0, {"People", "Back Again", "http://back.example/a.jpg"}, "x", 1}));
    }
    const QString id = pending().split('\n').filter("back.example").value(0).section('\t', 0, 0);
    QCOMPARE(fixture::command({"approve", id, "--db", db}).exitCode, 0);
    // The approval shows up only if the server hears of changes again after the loss.
    QTRY_VERIFY_WITH_TIMEOUT(
        get(other.port(), "/ovisto/index.cgi?cat=People").contains("Back Again"), 5000);
  }

  void cleanupTestCase() {
    // The server that ran through all the cases has to stop in an orderly way, with exit code 0.
    server.stop();
    QCOMPARE(server.exitCode(), 0);
  }
};

// The cases open windows and widgets, so unlike the picture check's tests these need a full
// QApplication.
QTEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
