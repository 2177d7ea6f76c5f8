/*
 * Drives the operator's side of a running server over HTTP and checks the effect in the database.
 * Requests go out as raw bytes on a socket, so broken ones can be sent too, while stores opened on
 * the same database add the waiting cams and show what is left of them. A session starts from the
 * token file the server writes; its cookie and the CSRF token from its page then go with each
 * change. The tests share one server and one pending list, so a test has to clear away what it
 * adds if a later one compares the whole list.
 */
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>

#include "ServerFixture.h"
#include "server/DirectoryStore.h"
#include "server/Thumbnail.h"

// The moderation page on its own loopback listener: the token file, the
// session and CSRF token, the pending list with paging, approve, reject and
// the bulk rejects, and the refused list. The main path runs in Debian's
// chromium through tests/server/browser/devtools.py, with JavaScript off.
class TestModeration : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QString db;
  // The path is chosen here; the server makes the file when it starts.
  QString tokenFile;
  fixture::Server server;

  // Status stays 0 if no connection was made. The head is the status line and the headers, without
  // the blank line that ends them.
  struct Answer {
    int status = 0;
    QByteArray head;
    QByteArray body;
  };

  // Sends the bytes unchanged and collects the answer until the server closes the connection or is
  // silent for ten seconds.
  Answer ask(const QByteArray& request) {
    QTcpSocket s;
    s.connectToHost("127.0.0.1", server.operatorPort());
    if (!s.waitForConnected(10000)) return {};
    s.write(request);
    QByteArray all;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(10000))
      all += s.readAll();
    // Bytes that came together with the close are still in the buffer after the loop has ended.
    all += s.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    Answer a;
    a.head = all.left(end);
    a.body = all.mid(end + 4);
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9.
    a.status = all.mid(9, 3).toInt();
    return a;
  }

  // An empty cookie leaves the header out, which makes a request without a session.
  Answer get(const QByteArray& target, const QByteArray& cookie = {}) {
    return ask("GET " + target + " HTTP/1.1\r\nHost: x\r\n" +
               (cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n") + "\r\n");
  }

  // The form has to be URL-encoded by the caller; its length is sent as it stands.
  Answer post(const QByteArray& target, const QByteArray& form, const QByteArray& cookie) {
    return ask(
        "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: " +
        "application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(form.size()) +
        "\r\n" + (cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n") + "\r\n" + form);
  }

  // The file is read anew at each call, without its surrounding white space. An unreadable file
  // gives an empty token, which opens no session.
  QByteArray token() {
    QFile f(tokenFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
  }

  // A session's cookie and its CSRF token, as a browser would hold them.
  QPair<QByteArray, QByteArray> login() {
    // Logging in takes two requests: the first trades the token for a cookie, the second loads the
    // list with that cookie and reads the CSRF token from a form field. If a pattern does not
    // match, its part of the pair is empty.
    const Answer a = get("/login?token=" + token());
    const QRegularExpressionMatch cookie =
        QRegularExpression("Set-Cookie: (ovisto_operator=[0-9a-f]+);").match(QString(a.head));
    // Only name=value up to the semicolon is kept; the cookie's attributes are not sent back.
    const QByteArray jar = cookie.captured(1).toLatin1();
    const QRegularExpressionMatch csrf = QRegularExpression("name=\"csrf\" value=\"([0-9a-f]+)\"")
                                             .match(QString(get("/", jar).body));
    return {jar, csrf.captured(1).toLatin1()};
  }

  // Numbers the names given to openStore, so two stores made by store() do not share one.
  int connections = 0;
  std::unique_ptr<DirectoryStore> store() {
    return openStore({db, QString("test-%1").arg(++connections), false, false});
  }

  // Gives the first waiting cam of that name, or -1. IDs are given by the database, so tests look
  // them up by names they keep unique.
  qint64 idOf(const QString& name) {
    for (const PendingCam& p : store()->pending())
      if (p.cam.name == name) return p.id;
    return -1;
  }

  QStringList pendingNames() {
    QStringList out;
    for (const PendingCam& p : store()->pending()) out += p.cam.name;
    return out;
  }

  // The port chooses between the public page and the operator page. Each entry of presses becomes
  // a --press argument that names a button.
  QJsonObject show(quint16 port, const QString& target, const QStringList& presses = {}) {
    QStringList args{qEnvironmentVariable("OVISTO_TEST_SOURCE") + "/server/browser/devtools.py",
                     QStandardPaths::findExecutable("chromium"),
                     QString("http://127.0.0.1:%1%2").arg(port).arg(target)};
    for (const QString& p : presses) args += {"--press", p};
    QProcess p;
    p.start("python3", args);
    if (!p.waitForFinished(90000)) p.kill();
    if (p.exitCode() != 0) qWarning("devtools.py: %s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir.isValid());
    db = fixture::freshDatabase(dir);
    tokenFile = dir.filePath("operator.token");
    // Nothing is imported in this class, so this call has to leave a database the server can start
    // on. The store is gone again at the end of the statement.
    openStore({db, "create", true, true});
    // Port 0 asks for a free port. Because --operator-listen is among the options, start() also
    // waits until the server has printed that port.
    QVERIFY(server.start(db, {"--operator-listen", "0", "--operator-token", tokenFile}));
  }

  void theTokenFileIsMadeForItsOwnerOnly() {
    struct stat st {};
    QCOMPARE(stat(QFile::encodeName(tokenFile).constData(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QVERIFY2(QRegularExpression("^[0-9a-f]{64}$").match(QString(token())).hasMatch(), token());

    // A token others may read keeps the server from starting.
    const QString open = dir.filePath("open.token");
    {
      // The block closes the file, so its contents are written before serve reads it.
      QFile f(open);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("0123456789abcdef0123456789abcdef\n");
    }
    // Set explicitly, because the umask decides the permissions of a newly made file.
    QVERIFY(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const fixture::Run refused =
        fixture::command({"serve", "--db", db, "--listen", "127.0.0.1:0", "--operator-listen", "0",
                          "--operator-token", open});
    // The server has to end by itself: one that kept running would be killed by command() and give
    // -1.
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains("may be read by others"), qPrintable(refused.err));
  }

  void onlyTheTokenOpensASession() {
    QCOMPARE(get("/").status, 403);
    QCOMPARE(get("/refused").status, 403);
    // As long as a real token, so it is the value and not the length that is wrong.
    const Answer wrong = get("/login?token=" + QByteArray(64, 'a'));
    QCOMPARE(wrong.status, 403);
    QVERIFY(!wrong.head.contains("Set-Cookie"));
    QCOMPARE(get("/login?token=").status, 403);
    QCOMPARE(get("/", "ovisto_operator=" + QByteArray(64, 'b')).status, 403);
    const auto [cookie, csrf] = login();
    QVERIFY(!cookie.isEmpty());
    QCOMPARE(csrf.size(), 64);
    const Answer page = get("/", cookie);
    QCOMPARE(page.status, 200);
    QVERIFY(page.head.contains("Cache-Control: no-store"));
    QVERIFY(page.head.contains("Content-Security-Policy: default-src 'none'"));
  }

  void oddRequestsAreRefused() {
    const auto [cookie, csrf] = login();
    // Apart from the one with the huge header, these carry a valid session, so a missing login
    // cannot be the reason for the refusal. The POST announces 65536 bytes and sends none: the
    // announced length alone must bring the 413.
    const QList<QPair<QByteArray, int>> cases = {
        {"GET /?page=1 HTTP/1.1\nCookie: " + cookie + "\n\n", 400},  // bare LF
        {"GET /?page=%00 HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'a') + "\r\n\r\n", 413},
        {"POST /reject HTTP/1.1\r\nContent-Length: 65536\r\nCookie: " + cookie + "\r\n\r\n", 413},
        {"GET /nothing HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n", 404},
    };
    for (const auto& [request, status] : cases) QCOMPARE(ask(request).status, status);
    // The session outlives the bad requests.
    QCOMPARE(get("/", cookie).status, 200);
  }

  void aPostWithoutTheRightCsrfTokenChangesNothing() {
    // The sender and the host match the bulk cases below, which would remove this cam if they were
    // let through.
    QVERIFY(store()->addPending({0, {"Traffic", "Bridge", "bridge.example/a.jpg"}, "10.0.0.9", 5}));
    const QByteArray id = QByteArray::number(idOf("Bridge"));
    const auto [cookie, csrf] = login();
    // A second session, whose CSRF token is valid but belongs to another cookie.
    const auto other = login();
    struct Case {
      const char* why;
      QByteArray target;
      QByteArray form;
      QByteArray cookie;
      int status;
    };
    const QList<Case> cases = {
        {"no CSRF token", "/approve", "id=" + id, cookie, 403},
        {"a wrong one", "/approve", "id=" + id + "&csrf=" + QByteArray(64, '0'), cookie, 403},
        {"another session's", "/reject", "id=" + id + "&csrf=" + other.second, cookie, 403},
        {"no session", "/approve", "id=" + id + "&csrf=" + csrf, {}, 403},
        {"bulk, no token", "/reject-sender", "sender=10.0.0.9", cookie, 403},
        {"bulk, no token", "/reject-prefix", "prefix=bridge.example", cookie, 403},
    };
    for (const Case& c : cases) {
      // The cam is looked up after every case and not once at the end, so a failure names the
      // request that removed it.
      QCOMPARE(post(c.target, c.form, c.cookie).status, c.status);
      QVERIFY2(pendingNames().contains("Bridge"), c.why);
    }
    // A GET never changes anything.
    QVERIFY(get("/approve?id=" + id + "&csrf=" + csrf, cookie).status >= 400);
    QCOMPARE(ask("PUT /approve HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n").status, 405);
    QVERIFY(pendingNames().contains("Bridge"));
    // The right token does.
    const Answer done = post("/reject", "id=" + id + "&csrf=" + csrf, cookie);
    // The answer is a redirect; the message about the result waits for the next page this session
    // loads.
    QCOMPARE(done.status, 303);
    QVERIFY(!pendingNames().contains("Bridge"));
    QVERIFY(get("/", cookie).body.contains("Rejected cam " + id + "."));
  }

  void pagesOfFifty() {
    // Earlier tests left nothing waiting, so these 60 cams fill exactly two pages of 50 and 10.
    for (int i = 0; i < 60; ++i)
      QVERIFY(store()->addPending(
          {0,
           {"General", QString("Bulk %1").arg(i), QString("bulk%1.example/a.jpg").arg(i)},
           "192.0.2.1",
           10 + i}));
    const auto [cookie, csrf] = login();
    const QByteArray first = get("/", cookie).body;
    QCOMPARE(first.count("data-id="), 50);
    // The address counts pages from 0 and the text from 1: page=1 is "Page 2".
    QVERIFY(first.contains("Page 1 of 2") && first.contains("href=\"/?page=1\""));
    const QByteArray second = get("/?page=1", cookie).body;
    QCOMPARE(second.count("data-id="), 10);
    // The cams sent first come first, so Bulk 59 is on the second page and Bulk 0 is not.
    QVERIFY(second.contains("Bulk 59") && !second.contains("Bulk 0<"));
    // Past the end is the last page.
    QCOMPARE(get("/?page=9", cookie).body.count("data-id="), 10);

    // Takes the sender's cams from both pages, not just the 50 on the one shown.
    QCOMPARE(post("/reject-sender", "sender=192.0.2.1&csrf=" + csrf, cookie).status, 303);
    QCOMPARE(pendingNames().filter("Bulk").size(), 0);
    QVERIFY(get("/", cookie).body.contains("Rejected 60 cams sent from 192.0.2.1."));
  }

  void rejectByAddressPrefix() {
    // The prefix used below is HARBOUR.example/pier/. Pier A and Pier B match it, since the scheme
    // and the case of the host do not count. Pier Other has a capital in its path, where case does
    // count, and Elsewhere is on a longer host name.
    const QList<QPair<QString, QString>> cams = {
        {"Pier A", "http://Harbour.example/pier/a.jpg"},
        {"Pier B", "harbour.example/pier/b.jpg"},
        {"Pier Other", "harbour.example/Pier/c.jpg"},
        {"Elsewhere", "http://harbour.example.org/pier/d.jpg"}};
    for (const auto& [name, url] : cams)
      QVERIFY(store()->addPending({0, {"Sights", name, url}, "198.51.100.7", 20}));
    const auto [cookie, csrf] = login();
    QCOMPARE(post("/reject-prefix", "prefix=HARBOUR.example%2Fpier%2F&csrf=" + csrf, cookie).status,
             303);
    const QStringList left = pendingNames();
    QVERIFY(!left.contains("Pier A") && !left.contains("Pier B"));
    QVERIFY(left.contains("Pier Other") && left.contains("Elsewhere"));
    // Every address starts with the empty prefix, so it is refused instead of emptying the list.
    QCOMPARE(post("/reject-prefix", "prefix=&csrf=" + csrf, cookie).status, 400);
    QVERIFY(left == pendingNames());
    // The browser test below compares the whole pending list, so the two cams left over must go.
    for (const char* name : {"Pier Other", "Elsewhere"}) QVERIFY(store()->reject(idOf(name)));
  }

  void theRefusedList() {
    // The reason holds a tag, to see that the page escapes it.
    store()->addRefused({0, {"Animals", "Dark Cam", "dark.example/a.jpg"}, "203.0.113.4", 30},
                        "not a picture: <html>");
    const auto [cookie, csrf] = login();
    const Answer page = get("/refused", cookie);
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("Dark Cam"));
    QVERIFY(page.body.contains("not a picture: &lt;html&gt;"));
  }

  void approvingInTheBrowserPublishesTheCam() {
    // The check is made here and not in initTestCase, because the tests above need no browser.
    if (QStandardPaths::findExecutable("chromium").isEmpty())
      QSKIP("Debian's chromium is not installed");
    QVERIFY(store()->addPending(
        {0, {"People", "Market Square", "market.example/sq.jpg"}, "192.0.2.44", 40}));
    QVERIFY(store()->addPending({0, {"Sights", "Harbour Crane", "crane.example/c.jpg"}, "x", 41}));
    QVERIFY(store()->addPending({0, {"Sights", "No Picture", "bare.example/c.jpg"}, "x", 42}));
    // One of the two cams that stay waiting gets a picture, so the list shows both cases.
    store()->putThumbnail("crane.example/c.jpg",
                          thumbnail::make(fixture::picture({400, 300}, Qt::blue)));
    // Looked up before the approval, while the cam is still waiting; the button's name is built
    // from it.
    const QString id = QString::number(idOf("Market Square"));
    // Loaded once before the approval, so the loop at the end sees an already built page change.
    const QJsonObject before = show(server.port(), "/");
    QVERIFY(!fixture::strings(before.value("names")).contains("Market Square"));

    // One browser run opens the login address, receives the cookie and presses the button on the
    // page it lands on.
    const QJsonObject after =
        show(server.operatorPort(), "/login?token=" + token(), {"approve-" + id});
    QCOMPARE(after.value("message").toString(), "Approved cam " + id + ".");
    QCOMPARE(fixture::strings(after.value("pending")),
             QStringList({"Harbour Crane", "No Picture"}));
    // The pending cams' thumbnails come from the operator listener itself.
    QCOMPARE(after.value("thumbs").toVariant().toList(), QVariantList({160, -1}));
    QCOMPARE(after.value("scripts").toInt(), 0);
    QCOMPARE(fixture::strings(after.value("foreign_requests")), QStringList());
    QVERIFY(!pendingNames().contains("Market Square"));

    // The browse page is made again once the server has seen the change.
    QStringList names;
    // Up to 20 page loads take the place of a fixed wait.
    for (int i = 0; i < 20 && !names.contains("Market Square"); ++i)
      names = fixture::strings(show(server.port(), "/").value("names"));
    QCOMPARE(names.value(0), QString("Market Square"));
  }

  void cleanupTestCase() { server.stop(); }
};

QTEST_GUILESS_MAIN(TestModeration)
#include "tst_moderation.moc"
