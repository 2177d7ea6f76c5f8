/*
 * Checks the pieces around one picture request: reading addresses into CamUrl and writing them
 * back, resolving redirect targets, building the request bytes, and parsing the reply. A
 * ReplyParser is fed chunks until it returns something other than NeedMore, after which the body,
 * the redirect target or the parts are taken from it. Its settings, such as streaming and the
 * largest part, are made before the first feed. Many reply tests repeat the same bytes in
 * different chunk sizes, because the result must not depend on how the network cuts them.
 */
#include <QtTest>

#include "net/CamUrl.h"
#include "net/HttpRequest.h"
#include "net/ReplyParser.h"

using R = ReplyParser::Result;
Q_DECLARE_METATYPE(ReplyParser::Result)

class TestReplyParser : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // hostPart is the host as typed, with its port if one was given; host is the same without the
  // port. The port column is text, and an address without one gets its scheme's own: 80, 443 for
  // https, 554 for rtsp.
  void addresses_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("hostPart");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extra");
    QTest::newRow("no path") << "cam.example" << false << "cam.example"
                             << "cam.example"
                             << "80"
                             << "/"
                             << "";
    // The query stays in the path, since both go into the request line together.
    QTest::newRow("port and query") << "h:8080/a/b.jpg?x=1" << false << "h:8080"
                                    << "h"
                                    << "8080"
                                    << "/a/b.jpg?x=1"
                                    << "";
    // The character with code 1 ends the address, and what follows it is an extra header line for
    // the request.
    QTest::newRow("extra header") << QString("h/x.jpg") + QChar(1) + "Cookie: a=b" << false << "h"
                                  << "h"
                                  << "80"
                                  << "/x.jpg"
                                  << "Cookie: a=b";
    QTest::newRow("http scheme dropped") << "HTTP://h/x.jpg" << false << "h"
                                         << "h"
                                         << "80"
                                         << "/x.jpg"
                                         << "";
    QTest::newRow("https default port") << "HTTPS://h/x.jpg" << true << "h"
                                        << "h"
                                        << "443"
                                        << "/x.jpg"
                                        << "";
    // The brackets stay part of the host, so the colons of the address itself are not mistaken for
    // the one before the port.
    QTest::newRow("ipv6 literal") << "[::1]:81/p" << false << "[::1]:81"
                                  << "[::1]"
                                  << "81"
                                  << "/p"
                                  << "";
    // RTSP is a scheme of its own, never a host called "rtsp".
    QTest::newRow("rtsp") << "rtsp://cam/live" << false << "cam"
                          << "cam"
                          << "554"
                          << "/live"
                          << "";
    // rtsps sets the TLS flag as https does, and the port that was typed replaces the default.
    QTest::newRow("rtsps with port") << "RTSPS://cam:8322/live" << true << "cam:8322"
                                     << "cam"
                                     << "8322"
                                     << "/live"
                                     << "";
  }
  void addresses() {
    QFETCH(QString, field);
    const CamUrl a = CamUrl::parse(field);
    QTEST(a.tls, "tls");
    QTEST(a.hostPart, "hostPart");
    QTEST(a.host, "host");
    QTEST(a.portText, "port");
    QTEST(a.path, "path");
    QTEST(a.extraHeader, "extra");
    // Writing an address out and reading it again must give an equal value, or a stored address
    // would drift each time it is saved.
    QVERIFY(CamUrl::parse(a.toField()) == a);
  }

  // A parsed field formatted back: the scheme always written, the password
  // encoded so nothing in it ends the user information.
  void formatBack_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("formatted");
    QTest::newRow("no scheme") << "h:81/x.jpg"
                               << "http://h:81/x.jpg";
    // The last @ before the path ends the login, and the first colon in it ends the user name.
    // That leaves "p@s:s" as the password, written back as p%40s%3As, so that neither sign can be
    // misread next time.
    QTest::newRow("login") << "HTTPS://u%20s:p@s:s@h/x"
                           << "https://u%20s:p%40s%3As@h/x";
    // The password is decoded and encoded again, which is why %2f comes back as %2F.
    QTest::newRow("slash in the password") << "u:a%2fb@h/"
                                           << "http://u:a%2Fb@h/";
    // An empty password is not the same as none: the colon is kept to tell them apart.
    QTest::newRow("empty password") << "u:@h/"
                                    << "http://u:@h/";
    // The address begins with a slash, so its host is empty and the @ belongs to the path. It must
    // not be taken for a login, and the text after it must not become the host.
    QTest::newRow("user in the path") << "///x@127.0.0.1:9/a.jpg"
                                      << "http://///x@127.0.0.1:9/a.jpg";
    QTest::newRow("extra header") << QString("rtsp://cam/live") + QChar(1) + "X: 1"
                                  << QString("rtsp://cam/live") + QChar(1) + "X: 1";
    // A separator with nothing after it is dropped, so the formatted address ends at its path.
    QTest::newRow("empty extra header") << QString("h/") + QChar(1) << "http://h/";
  }
  void formatBack() {
    QFETCH(QString, field);
    const CamUrl url = CamUrl::parse(field);
    QTEST(url.toField(), "formatted");
    QVERIFY(CamUrl::parse(url.toField()) == url);
  }

  // port() gives 0 for everything that cannot be used: 65536 is one past the range, 0 itself is
  // not a port to connect to, and abc is no number.
  void portRange() {
    QCOMPARE(CamUrl::parse("h:65535/").port(), quint16(65535));
    QCOMPARE(CamUrl::parse("h:65536/").port(), quint16(0));
    QCOMPARE(CamUrl::parse("h:0/").port(), quint16(0));
    QCOMPARE(CamUrl::parse("h:abc/").port(), quint16(0));
  }

  void urlProperty() {
    QCOMPARE(camurl::normalizeUrl("HTTP://h/x"), QString("h/x"));
    QCOMPARE(camurl::normalizeUrl("https://h/x"), QString("https://h/x"));
    QCOMPARE(camurl::normalizeUrl("ftp://h/x"), QString("ftp://h/x"));
    QCOMPARE(camurl::withScheme("h/x"), QString("http://h/x"));
    QCOMPARE(camurl::withScheme("https://h/x"), QString("https://h/x"));
  }

  void locations_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("url");
    QTest::newRow("absolute http") << "h:81/a"
                                   << "http://o/b.jpg"
                                   << "o/b.jpg";
    QTest::newRow("absolute https") << "h/a"
                                    << "HTTPS://o:8443/b"
                                    << "https://o:8443/b";
    // A target that is only a path keeps the host, the port and the TLS flag of the current
    // address.
    QTest::newRow("path keeps host and port") << "h:81/a"
                                              << "/b.jpg"
                                              << "h:81/b.jpg";
    QTest::newRow("path keeps tls") << "https://h/a"
                                    << "/b"
                                    << "https://h/b";
    // A relative name replaces all after the last slash of the path, and the old query goes with
    // it: /cams/a.jpg?x=1 becomes /cams/other.jpg.
    QTest::newRow("relative name") << "h:81/cams/a.jpg?x=1"
                                   << "other.jpg"
                                   << "h:81/cams/other.jpg";
    // The current folder is /a/b/. The two dots go up to /a/, and d/e.jpg is added there.
    QTest::newRow("up a folder") << "https://h/a/b/c.jpg"
                                 << "../d/e.jpg"
                                 << "https://h/a/d/e.jpg";
    // There is one folder level and two steps up. The step too many stops at the root instead of
    // failing.
    QTest::newRow("above the root") << "h/a.jpg"
                                    << "../../x.jpg"
                                    << "h/x.jpg";
    // Starting from /a/, the single dots vanish and d is undone by the two dots after it, which
    // leaves /a/c/e.
    QTest::newRow("dot segments") << "h/a/b"
                                  << "./c/./d/../e"
                                  << "h/a/c/e";
    // A target that is only a query keeps the whole path, b.cgi included, and replaces just the
    // old query.
    QTest::newRow("query only") << "h/a/b.cgi?old"
                                << "?new=1"
                                << "h/a/b.cgi?new=1";
    // A fragment is meant for the client and is not sent to a server, so it is cut off.
    QTest::newRow("fragment dropped") << "h/a/b"
                                      << "c#top"
                                      << "h/a/c";
    // Two slashes name a new host and port but take over the scheme, so the redirect stays on TLS.
    QTest::newRow("network path") << "https://h/a"
                                  << "//o:9/p"
                                  << "https://o:9/p";
    QTest::newRow("absolute path with dots") << "h/a"
                                             << "/x/../y.jpg"
                                             << "h/y.jpg";
    // A port without a host is refused. It is not completed with the current host.
    QTest::newRow("port without host refused") << "h/a"
                                               << "//:81/b"
                                               << "";
    // A host without a path gets "/", because a request line needs a path.
    QTest::newRow("host alone") << "h/a"
                                << "http://o"
                                << "o/";
    QTest::newRow("other scheme refused") << "h/a"
                                          << "ftp://o/b"
                                          << "";
    QTest::newRow("empty host refused") << "h/a"
                                        << "http:///b"
                                        << "";
  }
  void locations() {
    QFETCH(QString, current);
    QFETCH(QString, location);
    QTEST(camurl::resolveLocation(location, CamUrl::parse(current)), "url");
  }

  // What ImageChange carries: the port only when it is not the scheme's own.
  void eventAddresses_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("history");
    QTest::newRow("default") << "h/a.jpg"
                             << "http://h/a.jpg"
                             << "h/a.jpg";
    QTest::newRow("80 written out") << "h:80/a.jpg"
                                    << "http://h/a.jpg"
                                    << "h/a.jpg";
    QTest::newRow("own port") << "h:8080/a.jpg"
                              << "http://h:8080/a.jpg"
                              << "h/a.jpg";
    QTest::newRow("https default") << "https://h/a"
                                   << "https://h/a"
                                   << "https://h/a";
    // Port 80 is the default for http and not for https, so here the event form has to keep it.
    QTest::newRow("https on 80") << "https://h:80/a"
                                 << "https://h:80/a"
                                 << "https://h/a";
    QTest::newRow("ipv6") << "[::1]:81/p"
                          << "http://[::1]:81/p"
                          << "[::1]/p";
    // A host the port cannot be split from keeps its ":" once, not twice.
    QTest::newRow("colon in an odd host") << "[]x:/p"
                                          << "http://[]x:/p"
                                          << "[]x:/p";
    // 8554 is not the 554 that rtsp takes by default, so the event form shows it and the history
    // form drops it.
    QTest::newRow("rtsp's own port") << "rtsp://h:8554/live"
                                     << "rtsp://h:8554/live"
                                     << "rtsp://h/live";
  }
  void eventAddresses() {
    QFETCH(QString, field);
    const CamUrl a = CamUrl::parse(field);
    QTEST(a.eventAddress(), "event");
    QTEST(a.historyAddress(), "history");
    // The goto bar's text leads back to the same server.
    const CamUrl again = CamUrl::parse(camurl::normalizeUrl(a.eventAddress()));
    // The ports are compared as numbers, since :80 may have been dropped from the text without
    // changing where it leads.
    QCOMPARE(again.host, a.host);
    QCOMPARE(again.port(), a.port());
    QCOMPARE(again.tls, a.tls);
  }

  void requestPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sent");
    QTest::newRow("plain") << "/a/b.jpg?x=1&y=2"
                           << "/a/b.jpg?x=1&y=2";
    QTest::newRow("space") << "/my cam.jpg"
                           << "/my%20cam.jpg";
    // A valid escape passes through untouched. Decoding %2F would turn it into a slash and so name
    // another path.
    QTest::newRow("already encoded") << "/my%20cam%2Fx.jpg"
                                     << "/my%20cam%2Fx.jpg";
    // A percent sign without two hexadecimal digits after it is a plain character and becomes %25.
    // In "%.j" and "%zz" no escape begins, so /100%.jpg is sent as /100%25.jpg.
    QTest::newRow("lone percent") << "/100%.jpg?a=%zz"
                                  << "/100%25.jpg?a=%25zz";
    // Letters outside ASCII are written as their UTF-8 bytes: E9 becomes C3 A9, and 20AC becomes
    // E2 82 AC.
    QTest::newRow("non-ASCII") << QString("/caf") + QChar(0xE9) + "/" + QChar(0x20AC)
                               << "/caf%C3%A9/%E2%82%AC";
    // A raw line break would end the request line and make the rest a header of its own. Encoded
    // as %0D%0A it stays inside the path.
    QTest::newRow("controls") << QString("/a\r\nX: y") + QChar(1) + QChar(0x7F)
                              << "/a%0D%0AX:%20y%01%7F";
  }
  void requestPaths() {
    QFETCH(QString, path);
    QTEST(httprequest::encodePath(path), "sent");
  }

  // Only gif and bmp are told apart, and they keep the case they were typed in. All other names in
  // the table count as jpg, and the query is not part of the name.
  void extensions_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("ext");
    QTest::newRow("upper gif") << "/a/B.GIF"
                               << "GIF";
    QTest::newRow("bmp") << "/x.bmp"
                         << "bmp";
    QTest::newRow("png") << "/x.png"
                         << "jpg";
    QTest::newRow("jpeg") << "/x.jpeg"
                          << "jpg";
    QTest::newRow("query") << "/x.jpg?123"
                           << "jpg";
  }
  void extensions() {
    QFETCH(QString, path);
    QTEST(camurl::imageExtension(path), "ext");
  }

  void requestBytes() {
    // The request is compared byte for byte, so the order, the spelling and the case of the header
    // lines are fixed here. No date is given, and no conditional line is sent.
    QCOMPARE(BuildRequest("GET /pics/now.jpg", "h"),
             QByteArray("GET /pics/now.jpg HTTP/1.0\r\nConnection: Keep-Alive\r\n"
                        "User-Agent: Default\r\nHost: h\r\nAccept: */*\r\n"
                        "Accept-Language: en\r\n\r\n"));
    const QByteArray dated =
        BuildRequest("GET /", "h", "Tue, 1 Jan", true, QString("Cookie: a\r\nX: ") + QChar(0xE9));
    QVERIFY(dated.startsWith("GET / HTTP/1.0\r\nif-Modified-Since: Tue, 1 Jan\r\nConnection"));
    QVERIFY(dated.endsWith("Accept-Language: en\r\nCookie: a\r\nX: \xe9\r\n\r\n"));
    // The flag decides, not the date: with false, a date that is present is left out.
    QVERIFY(!BuildRequest("GET /", "h", "Tue", false).contains("if-Modified"));
  }

  // Every split of a reply, down to single bytes, gives the same body.
  void splitAnywhere_data() {
    QTest::addColumn<int>("step");
    // Step 1 cuts inside each line end; step 1000 is longer than the reply and sends it in one
    // piece.
    for (int s : {1, 2, 3, 7, 20, 1000}) QTest::newRow(qPrintable(QString::number(s))) << s;
  }
  void splitAnywhere() {
    QFETCH(int, step);
    // The body holds a blank line of its own. Only the first one may end the headers, or the
    // picture would lose its beginning.
    const QByteArray body = "\xff\xd8 picture bytes \r\n\r\n more";
    const QByteArray reply =
        "HTTP/1.0 200 OK\r\nLast-Modified: Mon, 2 Feb\r\nContent-Type: "
        "image/jpeg\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    ReplyParser p;
    R last = R::NeedMore;
    for (qsizetype i = 0; i < reply.size(); i += step) {
      // Checked before each further chunk: the parser must not report an end while bytes of the
      // announced length are still to come.
      QCOMPARE(last, R::NeedMore);
      last = p.feed(reply.mid(i, step));
    }
    QCOMPARE(last, R::Complete);
    QCOMPARE(p.body(), body);
    QCOMPARE(p.lastModified(), QString("Mon, 2 Feb"));
  }

  void firstChunkWhole() {
    ReplyParser p;
    QCOMPARE(p.feed("HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 3\r\n\r\nabc"),
             R::Complete);
    QCOMPARE(p.body(), QByteArray("abc"));
    // Three bytes round down to 0 kb, while the share is still worked out as 100%.
    QCOMPARE(p.finishText(), QString("  Getting Image [100% of 0kb]"));
  }

  // A spent body's memory is filled again only when nobody else holds it.
  void reusedBody_data() {
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept elsewhere") << true;
    QTest::newRow("spent") << false;
  }
  void reusedBody() {
    QFETCH(bool, kept);
    const auto reply = [](const QByteArray& body) {
      return "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
             body;
    };
    ReplyParser first;
    QCOMPARE(first.feed(reply("the first picture")), R::Complete);
    // Taking the body moves it out of the parser, so from here on the memory belongs to this
    // variable.
    QByteArray spent = first.takeBody();
    const char* memory = spent.constData();
    // Copying a QByteArray shares its memory and raises the reference count. In the row "kept
    // elsewhere" there are then two holders when the array is handed to the second parser.
    const QByteArray copy = kept ? spent : QByteArray();
    ReplyParser second;
    second.reuse(std::move(spent));
    QCOMPARE(second.feed(reply("second")), R::Complete);
    QCOMPARE(second.body(), QByteArray("second"));
    // With a single holder the old memory is filled again: "second" needs 6 bytes, and 17 are
    // there. With two holders the parser has to take new memory.
    QCOMPARE(second.body().constData() == memory, !kept);
    // Writing into the shared memory would have changed the picture that someone else still holds.
    if (kept) QCOMPARE(copy, QByteArray("the first picture"));
  }

  // Rows whose result is decided by the status and the headers alone, before a body matters.
  void statuses_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ReplyParser::Result>("result");
    QTest::newRow("304") << QByteArray("HTTP/1.0 304 Not Modified\r\n\r\n") << R::NotModified;
    QTest::newRow("404") << QByteArray("HTTP/1.0 404 Nope\r\nContent-Type: text/html\r\n\r\nx")
                         << R::NotFound;
    for (int code : {301, 302, 303, 307, 308}) {
      QTest::newRow(qPrintable(QString("redirect %1").arg(code)))
          << QByteArray("HTTP/1.0 " + QByteArray::number(code) + " M\r\nLOCATION: /n.jpg\r\n\r\n")
          << R::Redirect;
    }
    // A redirect that does not say where to go cannot be followed and ends like a missing file.
    QTest::newRow("302 without location") << QByteArray("HTTP/1.0 302 M\r\n\r\n") << R::NotFound;
    // The header name must match from the start of its line; finding "Location:" somewhere inside
    // X-Location is not enough.
    QTest::newRow("location only inside a body")
        << QByteArray("HTTP/1.0 302 M\r\nX-Location: /a\r\n\r\n") << R::NotFound;
    // 67108865 is 64 MiB plus one byte. No body follows in this reply, so the refusal comes from
    // the announced length and not from counting.
    QTest::newRow("announced too large")
        << QByteArray(
               "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 67108865\r\n\r\n")
        << R::TooLarge;
  }
  void statuses() {
    QFETCH(QByteArray, reply);
    ReplyParser p;
    QTEST(p.feed(reply), "result");
  }

  void redirectLocation() {
    ReplyParser p;
    // Blanks on both sides of the value are stripped before it is returned as the location.
    QCOMPARE(p.feed("HTTP/1.0 301 M\r\nLocation:  http://o/b.jpg \r\n\r\n"), R::Redirect);
    QCOMPARE(p.location(), QString("http://o/b.jpg"));
  }

  // A head of 64 KiB is read; one byte more is a bad reply, ended or not.
  void headerBlockCap() {
    const QByteArray start = "HTTP/1.0 200 OK\r\nX: ";
    const auto head = [&](int size) {
      // The opening takes 20 bytes and the closing line ends 4, so a head of 65536 bytes is filled
      // up with 65512 letters.
      return start + QByteArray(size - start.size() - 4, 'a') + "\r\n\r\n";
    };
    ReplyParser atCap;
    // The cap is on the head alone: the four body bytes in the same chunk do not count. Without a
    // Content-Length the reply has no known end, hence NeedMore.
    QCOMPARE(atCap.feed(head(64 * 1024) + "body"), R::NeedMore);
    QCOMPARE(atCap.body(), QByteArray("body"));
    ReplyParser over;
    QCOMPARE(over.feed(head(64 * 1024 + 1)), R::BadReply);
    ReplyParser unended;
    QCOMPARE(unended.feed(start), R::NeedMore);
    // No blank line has come, but 20 and 65536 bytes together are already past the cap. Waiting
    // for the end of the head would let it grow without limit.
    QCOMPARE(unended.feed(QByteArray(64 * 1024, 'a')), R::BadReply);
  }

  void noStatusLineIsBody() {
    ReplyParser p;
    // Data that does not begin like a status line is taken as the picture itself, from its first
    // byte. The headers count as done at once.
    QCOMPARE(p.feed("GIF89a..."), R::NeedMore);
    QVERIFY(p.headersDone());
    QCOMPARE(p.body(), QByteArray("GIF89a..."));
    // No length is known, so the text gives the amount received and no percentage.
    QCOMPARE(p.progressText(), QString("  Getting Image [ 0kb ]"));
  }

  // Without a Content-Type the body still starts after the blank line, and
  // header lines may end in LF alone.
  void headerBlockEndings_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("no content type")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nab");
    QTest::newRow("LF only") << QByteArray(
        "HTTP/1.0 200 OK\nContent-Type: image/jpeg\nContent-Length: 2\n\nab");
    QTest::newRow("mixed") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\n\r\nab");
  }
  void headerBlockEndings() {
    QFETCH(QByteArray, reply);
    // Step 1 parts each CR from its LF, step 5 cuts at changing places, and the last step sends
    // the reply whole.
    for (int step : {1, 5, int(reply.size())}) {
      ReplyParser p;
      R last = R::NeedMore;
      for (qsizetype i = 0; i < reply.size(); i += step) last = p.feed(reply.mid(i, step));
      QCOMPARE(last, R::Complete);
      QCOMPARE(p.body(), QByteArray("ab"));
      QCOMPARE(p.contentLength(), 2);
    }
  }

  void progress() {
    ReplyParser p;
    p.feed("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 4096\r\n\r\n");
    p.feed(QByteArray(1024 + 512 + 512, 'x'));  // half: 50%
    QCOMPARE(p.progressText(), QString("  Getting Image [50% of 4kb]"));
    ReplyParser z;
    // A length of 0 gives no total to divide by, so the text takes the form without a percentage.
    z.feed("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 0\r\n\r\n");
    z.feed(QByteArray(2560, 'x'));  // 2.5 kb rounds to even
    QCOMPARE(z.progressText(), QString("  Getting Image [ 2kb ]"));
  }

  void truncatedAtClose() {
    ReplyParser p;
    p.feed("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 10\r\n\r\nabc");
    // The connection closes after 3 of 10 announced bytes. The parser learns of the close only
    // through this call, and the missing bytes then make the body truncated.
    p.endOfStream();
    QVERIFY(p.truncated());
  }

  void bodyCap() {
    ReplyParser p(100);
    // This head is 45 bytes long. With the 60 that follow it would already pass 100, so the next
    // NeedMore shows that the cap counts body bytes alone.
    QCOMPARE(p.feed("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n"), R::NeedMore);
    QCOMPARE(p.feed(QByteArray(60, 'x')), R::NeedMore);
    // The body would now be 120 bytes against a cap of 100.
    QCOMPARE(p.feed(QByteArray(60, 'x')), R::TooLarge);
  }

  void multipartFirstPart_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("stream");
    // SECOND has no delimiter after it. The first part is complete as soon as the delimiter behind
    // FIRST is seen, and the reader does not wait for the next.
    const QByteArray frames =
        "--frame\r\nContent-Type: image/jpeg\r\n\r\nFIRST\r\n--frame\r\n"
        "Content-Type: image/jpeg\r\n\r\nSECOND";
    QTest::newRow("boundary param")
        << QByteArray("multipart/x-mixed-replace; boundary=frame") << frames;
    // Some senders put the two dashes of the delimiter into the parameter as well. The stream's
    // --frame must still match, without two more dashes being asked for.
    QTest::newRow("quoted with dashes")
        << QByteArray("multipart/x-mixed-replace;boundary=\"--frame\"") << frames;
    // Without a parameter the first line beginning with dashes names the boundary, and the empty
    // line before it is passed over.
    QTest::newRow("no param") << QByteArray("multipart/x-mixed-replace") << ("\r\n" + frames);
    // The length of 5 ends the part by itself, so no delimiter is needed and the bytes after it do
    // not join the picture.
    QTest::newRow("part length") << QByteArray("multipart/x-mixed-replace; boundary=frame")
                                 << QByteArray("--frame\r\nContent-Length: 5\r\n\r\nFIRSTgarbage");
  }
  void multipartFirstPart() {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, stream);
    ReplyParser p;
    R r = p.feed("HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\n\r\n");
    // Bytes go in one at a time until the first result, so completion must be noticed in the
    // middle of the stream.
    for (qsizetype i = 0; i < stream.size() && r == R::NeedMore; ++i) r = p.feed(stream.mid(i, 1));
    QCOMPARE(r, R::Complete);
    QCOMPARE(p.body(), QByteArray("FIRST"));
  }

  // One chunk past the cap whose first part is whole still gives that part.
  void multipartOverCapInOneChunk() {
    // The parts are read before the total is judged: FIRST is whole, and the 300 bytes after it
    // belong to a later part that is not wanted.
    ReplyParser p(100);
    QCOMPARE(p.feed("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=b\r\n\r\n"
                    "--b\r\nContent-Type: image/jpeg\r\n\r\nFIRST\r\n--b\r\n\r\n" +
                    QByteArray(300, 'x')),
             R::Complete);
    QCOMPARE(p.body(), QByteArray("FIRST"));
  }

  // A boundary that never comes costs no memory; a part that never ends stops at the cap.
  void multipartWithoutEnd_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<ReplyParser::Result>("result");
    QTest::newRow("boundary never comes") << QByteArray() << R::NeedMore;
    QTest::newRow("part never ends") << QByteArray("--b\r\n\r\n") << R::TooLarge;
  }
  void multipartWithoutEnd() {
    QFETCH(QByteArray, start);
    ReplyParser p(1000);
    p.feed("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=b\r\n\r\n" +
           start);
    R r = R::NeedMore;
    // At most 9700 bytes against a cap of 1000. Dashes are chosen because a delimiter begins with
    // them, so the parser has to keep looking without storing all it has passed.
    for (int i = 0; i < 100 && r == R::NeedMore; ++i) r = p.feed(QByteArray(97, '-'));
    QTEST(r, "result");
  }

  // Streaming: every part, however the stream is cut, in order.
  void streamParts_data() {
    QTest::addColumn<int>("step");
    for (int s : {1, 2, 3, 5, 8, 13, 10000}) QTest::newRow(qPrintable(QString::number(s))) << s;
  }
  void streamParts() {
    QFETCH(int, step);
    // The three parts end in three ways. The first has a length of 5 and holds a line break, the
    // second uses LF alone and contains "--ca", the beginning of a delimiter, and the third is
    // closed by the final --cam--. The text before the first delimiter is dropped.
    const QByteArray reply =
        "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=--cam\r\n\r\n"
        "preamble\r\n--cam\r\nContent-Type: image/jpeg\r\nContent-Length: 5\r\n\r\n"
        "on\r\ne\r\n--cam\nContent-Type: image/jpeg\n\ntwo--ca\n--cam\r\n\r\nthree\r\n--cam--\r\n";
    ReplyParser p;
    p.setStreaming(true);
    QList<QByteArray> parts;
    for (qsizetype i = 0; i < reply.size(); i += step) {
      const R r = p.feed(reply.mid(i, step));
      // Either result is fine while streaming, because a chunk may or may not finish a part. An
      // error result would end the test.
      QVERIFY(r == R::NeedMore || r == R::Complete);
      // Parts are collected after each chunk, and one large chunk may deliver several at once.
      parts += p.takeParts();
    }
    QCOMPARE(parts, QList<QByteArray>({"on\r\ne", "two--ca", "three"}));
    QVERIFY(p.isStream());
  }

  // A live part announced larger than the cap is skipped unread; the parts
  // around it are shown, whole or byte by byte.
  void oversizedLivePartIsSkipped() {
    const QByteArray reply =
        "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n"
        "--b\r\nContent-Length: 1\r\n\r\na\r\n"
        "--b\r\nContent-Length: 65\r\n\r\n" +
        QByteArray(65, 'x') +
        "\r\n"
        "--b\r\nContent-Length: 1\r\n\r\nc\r\n--b\r\n";
    for (int step : {int(reply.size()), 7, 1}) {
      ReplyParser p;
      p.setStreaming(true);
      // The limit for one part is 64 bytes, and the middle part announces 65, the smallest size
      // that is too large.
      p.setMaxPart(64);
      QList<QByteArray> parts;
      for (qsizetype i = 0; i < reply.size(); i += step) {
        // TooLarge would end the live picture for the sake of a single frame, so it must not
        // appear at any chunk size.
        QVERIFY(p.feed(reply.mid(i, step)) != R::TooLarge);
        parts += p.takeParts();
      }
      // The inner parentheses keep the macro from splitting the list at its comma.
      QCOMPARE(parts, (QList<QByteArray>{"a", "c"}));
    }
  }

  // Replies that once read differently whole and byte by byte.
  void sameWholeOrByteByByte_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("streaming");
    QTest::addColumn<int>("cap");
    QTest::addColumn<ReplyParser::Result>("result");
    QTest::addColumn<QByteArray>("body");
    const QByteArray mixed = "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n";
    // A delimiter has to begin its line, and a lone CR does not end one. "1--b\rtzz" is therefore
    // one line of leading text, and the boundary is named by the line after it.
    QTest::newRow("dashes inside the first line")
        << mixed + "1--b\rtzz\r\n--b\r\n\r\nxyz\r\n--b" << false << 1000 << R::Complete
        << QByteArray("xyz");
    // The blank line ends the head right after "HTTP/", so the 304 behind it is not a status. The
    // reply has none, and NotFound is the result.
    QTest::newRow("status after a short header")
        << QByteArray("HTTP/\n\r\n 304M") << false << 1000 << R::NotFound << QByteArray();
    // Text before the first boundary does not count towards the cap: 100 letters pass a cap of 64.
    // The "--b" at the end has no line end yet, so the name may still grow and the parser waits.
    QTest::newRow("name line waiting past the cap")
        << mixed + QByteArray(100, 'a') + "\n--b" << true << 64 << R::NeedMore << QByteArray();
    // Exactly 64 picture bytes fit a cap of 64, as the part's own header lines are not counted. In
    // the next row one byte more is refused.
    QTest::newRow("headers and part at the cap")
        << mixed + "--b\r\nContent-Type: image/jpeg\r\n\r\n" + QByteArray(64, 'p') + "\r\n--b"
        << false << 64 << R::Complete << QByteArray(64, 'p');
    QTest::newRow("part past the cap") << mixed + "--b\r\n\r\n" + QByteArray(65, 'p') + "\r\n--b"
                                       << false << 64 << R::TooLarge << QByteArray();
  }
  void sameWholeOrByteByByte() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, streaming);
    QFETCH(int, cap);
    for (int step : {int(reply.size()), 1}) {
      ReplyParser p(cap);
      p.setStreaming(streaming);
      R r = R::NeedMore;
      // Feeding stops at the first result. The whole reply and the single bytes then have to end
      // with the same one.
      for (qsizetype i = 0; i < reply.size() && r == R::NeedMore; i += step)
        r = p.feed(reply.mid(i, step));
      QTEST(r, "result");
      // The body is compared only for a complete reply, since the other results do not promise a
      // picture.
      if (r == R::Complete) QTEST(p.body(), "body");
    }
  }
};

QTEST_GUILESS_MAIN(TestReplyParser)
#include "tst_replyparser.moc"
