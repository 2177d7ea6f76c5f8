/*
 * Drives the fetcher against scripted local HTTP servers and checks the signals it gives, their
 * order, and the bytes of the requests it sends. A typical test queues replies on a server,
 * attaches a Recorder or signal spies, starts the fetch and then waits for finished, the last
 * signal of a run that is not aborted. A failure is the entry just before finished, which is why
 * several tests read the second entry from the end. Methods ending in _data list the rows for
 * which Qt Test runs the method of the same name.
 */
#include <QSignalSpy>
#include <QtTest>

#include "net/CamFetch.h"
#include "net/RetryBackoff.h"
#include "support/TestHttpServer.h"

using Srv = TestHttpServer;

namespace {

// Everything one fetch reported, in order.
struct Recorder {
  QStringList log;
  QByteArray body;
  // The connections capture this and name no receiver object, so they last as long as the fetch
  // does. The recorder must therefore stay at one address and still exist whenever the fetch gives
  // a signal.
  explicit Recorder(CamFetch& f) {
    QObject::connect(&f, &CamFetch::statusText, [this](const QString& t) { log << "status" + t; });
    QObject::connect(
        &f, &CamFetch::picture,
        [this](const QByteArray& b, const QString& a, const QString& e, const QString& lm) {
          body = b;
          log << "picture " + a + " " + e + " " + lm;
        });
    QObject::connect(&f, &CamFetch::notModified, [this] { log << "notModified"; });
    QObject::connect(&f, &CamFetch::failed, [this](const FetchError& e) {
      // Status text and event text stand on either side of the bar, so one comparison checks both.
      // The status texts bring their own two leading spaces, so no separator is added before them.
      log << "failed" + fetchErrorStatusText(e) + "|" + fetchErrorEventText(e);
    });
    QObject::connect(&f, &CamFetch::finished, [this] { log << "finished"; });
  }
};

CamFetch::Request request(const QString& field, const QString& lastModified = {}) {
  CamFetch::Request r;
  r.urlField = field;
  r.lastModified = lastModified;
  return r;
}

}  // namespace

class TestCamFetch : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void oneFetchReportsInOrder() {
    Srv server;
    server.enqueue(Srv::chunked(
        Srv::response(200, "PICTURE", "image/jpeg", {"Last-Modified: Mon, 1 Jan"}), {}, true));
    CamFetch fetch;
    Recorder r(fetch);
    QSignalSpy finished(&fetch, &CamFetch::finished);
    fetch.start(request(server.hostPort() + "/a/b.jpg"));
    QVERIFY(fetch.isRunning());
    QVERIFY(finished.wait());
    QVERIFY(!fetch.isRunning());
    QCOMPARE(r.log.first(), "status  Connecting to " + server.hostPort());
    QCOMPARE(r.log.at(1), QString("status  Connected!"));
    // Only the last three entries are fixed here; how many progress lines come before them is left
    // open. The 7 bytes of the body show as 0kb.
    QCOMPARE(r.log.mid(r.log.size() - 3),
             QStringList(
                 {"status  Getting Image [100% of 0kb]",
                  "picture 127.0.0.1/a/b.jpg http://" + server.hostPort() + "/a/b.jpg Mon, 1 Jan",
                  "finished"}));
    QCOMPARE(r.body, QByteArray("PICTURE"));
    // Counts the body alone: PICTURE is 7 bytes, and the reply's head is not included.
    QCOMPARE(fetch.received(), 7);
  }

  // Many fetchers at once, each with its own server, none sees another's reply.
  void manyAtOnce() {
    constexpr int kCount = 8;
    std::vector<std::unique_ptr<Srv>> servers;
    std::vector<std::unique_ptr<CamFetch>> fetches;
    std::vector<std::unique_ptr<Recorder>> records;
    for (int i = 0; i < kCount; ++i) {
      servers.push_back(std::make_unique<Srv>());
      // The body carries the server's number, so a reply that reached the wrong fetch would show
      // as BODY3 where BODY2 is due.
      servers.back()->enqueue(
          Srv::chunked(Srv::response(200, "BODY" + QByteArray::number(i)), {5, 5, 5}));
      fetches.push_back(std::make_unique<CamFetch>());
      // Held by pointer because the vector moves its elements as it grows, while the recorder's
      // connections keep its address.
      records.push_back(std::make_unique<Recorder>(*fetches.back()));
    }
    // All are started before the first is waited for, so that the eight run side by side in one
    // event loop.
    for (int i = 0; i < kCount; ++i) fetches[i]->start(request(servers[i]->hostPort() + "/x.jpg"));
    for (int i = 0; i < kCount; ++i) {
      QTRY_VERIFY(!fetches[i]->isRunning());
      QCOMPARE(records[i]->body, "BODY" + QByteArray::number(i));
      QCOMPARE(records[i]->log.last(), QString("finished"));
    }
  }

  // Pictures and raw chunks a receiver keeps stay as they came, though each
  // fetch reads into memory the last one used.
  void keptPicturesStayWhole() {
    // The lengths go long, short, middle. Memory reused with an old length or an old tail would
    // show in the second picture, and a write past the second one's size in the third.
    const QList<QByteArray> replies = {Srv::response(200, "FIRST PICTURE, THE LONGER"),
                                       Srv::response(200, "SECOND"),
                                       Srv::response(200, "THIRD, LONGER THAN SECOND")};
    Srv server;
    for (const QByteArray& reply : replies) server.enqueue(Srv::chunked(reply, {}));
    CamFetch fetch;
    QList<QByteArray> pictures;
    QByteArray chunks;
    QList<QByteArray> keptChunks;
    connect(&fetch, &CamFetch::picture, this, [&](const QByteArray& b) { pictures << b; });
    connect(&fetch, &CamFetch::chunkReceived, this, [&](const QByteArray& c) {
      chunks += c;
      // Keeps the QByteArray itself, whose data is shared and not copied, so a later fetch that
      // wrote into the same memory would change what is held here.
      keptChunks << c;
    });
    QSignalSpy finished(&fetch, &CamFetch::finished);
    for (int i = 0; i < replies.size(); ++i) {
      fetch.start(request(server.hostPort() + "/x.jpg"));
      // The spy is not cleared between runs, so run i is over once it holds i + 1 entries. Waiting
      // here also keeps the runs one after another, which the reuse of memory depends on.
      QTRY_COMPARE_WITH_TIMEOUT(finished.size(), i + 1, 10000);
    }
    QCOMPARE(pictures, (QList<QByteArray>{"FIRST PICTURE, THE LONGER", "SECOND",
                                          "THIRD, LONGER THAN SECOND"}));
    QCOMPARE(keptChunks.join(), replies.join());
    QCOMPARE(chunks, replies.join());
  }

  // An abort while the reply is still awaited gives neither failed nor finished, and it stops the
  // silence timer, which could otherwise fire for a run that is over.
  void abortIsQuiet() {
    Srv server;
    server.enqueueSilence();
    CamFetch fetch;
    Recorder r(fetch);
    QSignalSpy asked(&server, &Srv::requestReceived);
    fetch.start(request(server.hostPort() + "/x.jpg"));
    QVERIFY(asked.wait());
    // Waits for a known count first, so that an entry beyond the second could only come from the
    // abort.
    QTRY_COMPARE(r.log.size(), 2);  // connecting, connected
    fetch.abort();
    QVERIFY(!fetch.isRunning());
    QVERIFY(!fetch.silenceTimer()->isActive());
    // Lets queued events through, so that a signal posted by the abort would be in the log before
    // it is counted again.
    QCoreApplication::processEvents();
    QCOMPARE(r.log.size(), 2);
  }

  // A fetch that cannot start still ends with finished.
  void badStart_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("status");
    QTest::newRow("no host") << "/x.jpg"
                             << "  Error: No host name";
    // The highest TCP port is 65535.
    QTest::newRow("port") << "h:99999/x"
                          << "  Error: Invalid port number";
    // The user part belongs to the authority only: here it is part of the path.
    QTest::newRow("rtsp") << "rtsp://127.0.0.1:8554/live"
                          << "  Error: RTSP is not supported.";
    QTest::newRow("rtsps, no port") << "RTSPS://cam/live"
                                    << "  Error: RTSP is not supported.";
    QTest::newRow("at sign in the path") << "///x@127.0.0.1:9/a.jpg"
                                         << "  Error: No host name";
  }
  void badStart() {
    QFETCH(QString, field);
    CamFetch fetch;
    Recorder r(fetch);
    fetch.start(request(field));
    QFETCH(QString, status);
    // Skips the first status line. Nothing follows the bar, as these errors have no event text. No
    // event loop runs in this test, so failed and finished must both come from inside start().
    QCOMPARE(r.log.mid(1), QStringList({"failed" + status + "|", "finished"}));
    QVERIFY(!fetch.isRunning());
  }

  // Replies that break HTTP's framing or bounds end with a clear status, and
  // the same fetch then works.
  void hostileReplies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The filler alone is 65536 bytes, so the status line and the header name take the head past
    // the limit.
    QTest::newRow("head past 64 KiB")
        << "HTTP/1.0 200 OK\r\nX: " + QByteArray(64 * 1024, 'a') + "\r\n\r\nbody"
        << "failed  Error: Bad reply.|Bad reply";
    QTest::newRow("extension past 8 KiB") << chunked + "4;" + QByteArray(8192, 'e') + "\r\nbody"
                                          << "failed  Error: Bad reply.|Bad reply";
    QTest::newRow("trailer past 8 KiB")
        << chunked + "4\r\nbody\r\n0\r\nX: " + QByteArray(8192, 't') + "\r\n\r\n"
        << "failed  Error: Bad reply.|Bad reply";
    // The chunk announces 4 bytes, so CR LF must come right after "body"; XX stands there instead.
    QTest::newRow("broken framing") << chunked + "4\r\nbodyXX\r\n0\r\n\r\n"
                                    << "failed  Error: Bad reply.|Bad reply";
    // The connection closes before the zero-length chunk that ends a chunked body. The four bytes
    // that came are therefore reported as incomplete and not shown as a picture.
    QTest::newRow("cut before the last chunk")
        << chunked + "4\r\nbody\r\n"
        << "failed  Error: Picture incomplete.|Picture incomplete";
    QTest::newRow("whole chunked") << chunked + "4\r\nbody\r\n0\r\n\r\n"
                                   << "picture";
  }
  void hostileReplies() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    Srv server;
    server.enqueue({Srv::send(reply), Srv::close()});
    server.enqueue(Srv::chunked(Srv::response(200, "NEXT"), {}));
    CamFetch fetch;
    Recorder r(fetch);
    QSignalSpy finished(&fetch, &CamFetch::finished);
    fetch.start(request(server.hostPort() + "/x.jpg"));
    QVERIFY(finished.wait());
    // A picture entry also holds addresses with the server's port, so it is cut down to the bare
    // word that the row expects.
    const QString last = r.log.at(r.log.size() - 2);
    QCOMPARE(last.startsWith("picture") ? QString("picture") : last, outcome);
    if (outcome == "picture") QCOMPARE(r.body, QByteArray("body"));
    // The same object is used again, so parser state left over from the broken reply would spoil
    // this one.
    fetch.start(request(server.hostPort() + "/x.jpg"));
    QVERIFY(finished.wait());
    QCOMPARE(r.body, QByteArray("NEXT"));
  }

  void notModified() {
    Srv server;
    server.enqueue({Srv::send("HTTP/1.0 304 Not Modified\r\n\r\n")});
    CamFetch fetch;
    Recorder r(fetch);
    QSignalSpy finished(&fetch, &CamFetch::finished);
    fetch.start(request(server.hostPort() + "/x.jpg", "Tue, 2 Feb"));
    QVERIFY(finished.wait());
    QCOMPARE(r.log.mid(r.log.size() - 2), QStringList({"notModified", "finished"}));
    // The date goes back to the server as the text it was given: "Tue, 2 Feb" is not a full HTTP
    // date and is still sent unchanged. HTTP ignores case in header names, but this comparison
    // does not, so the small i has to match.
    QVERIFY(server.requests().at(0).contains("\r\nif-Modified-Since: Tue, 2 Feb\r\n"));
  }

  // Nothing a hostile server puts into Location may shape a request: the
  // fetch ends with "Bad redirect" and the target named there hears nothing,
  // or, where the line simply ends, only the plain request it names.
  void hostileRedirect_data() {
    QTest::addColumn<QByteArray>("tail");  // after "Location: http://<victim>/a.jpg"
    QTest::addColumn<QString>("outcome");
    // The literal is in two pieces because a hex escape takes in as many hex digits as follow it:
    // joined, \x01 and the C of Cookie would become \x01C.
    QTest::newRow("character 1") << QByteArray(
                                        "\x01"
                                        "Cookie: stolen")
                                 << "failed  Error: Bad redirect.|Bad redirect";
    QTest::newRow("bare CR") << QByteArray("\rPOST /admin HTTP/1.0")
                             << "failed  Error: Bad redirect.|Bad redirect";
    QTest::newRow("tab") << QByteArray("\tX") << "failed  Error: Bad redirect.|Bad redirect";
    QTest::newRow("DEL") << QByteArray("\x7f") << "failed  Error: Bad redirect.|Bad redirect";
    // The length is passed because the string would otherwise end at its first byte, the NUL, and
    // the row would test an empty tail.
    QTest::newRow("NUL") << QByteArray("\0x", 2) << "failed  Error: Bad redirect.|Bad redirect";
    // Here the line break ends the Location value, and the rest is read as part of the 302 reply.
    // The redirect is then a plain one and is followed.
    QTest::newRow("CR LF ends the line")
        << QByteArray("\r\nPOST /admin HTTP/1.0\r\nContent-Length: 3\r\n\r\nrm!") << "finished";
    QTest::newRow("LF ends the line") << QByteArray("\nPOST /admin HTTP/1.0\n\nrm!") << "finished";
  }
  void hostileRedirect() {
    QFETCH(QByteArray, tail);
    Srv victim;
    victim.enqueue(Srv::chunked(Srv::response(200, "OK"), {}));
    Srv server;
    const QByteArray location = "http://" + victim.hostPort().toLatin1() + "/a.jpg";
    server.enqueue({Srv::send("HTTP/1.0 302 Found\r\nLocation: " + location + tail + "\r\n\r\n"),
                    Srv::close()});
    CamFetch fetch;
    Recorder r(fetch);
    QSignalSpy finished(&fetch, &CamFetch::finished);
    // In an address the user enters, character 1 sets off an extra header, and the first server
    // does get Cookie: mine. The same character in a Location must have no such effect, as the
    // first row checks.
    CamFetch::Request req = request(server.hostPort() + "/x.jpg" + QChar(1) + "Cookie: mine");
    fetch.start(req);
    QVERIFY(finished.wait());
    QFETCH(QString, outcome);
    // When the run did not fail, the entry before finished varies, so it is replaced by the word
    // that the rows use for success.
    QCOMPARE(r.log.at(r.log.size() - 2).startsWith("failed") ? r.log.at(r.log.size() - 2)
                                                             : QString("finished"),
             outcome);
    if (outcome == "finished") {
      // Comparing the whole list shows that exactly one request arrived, and that the user's own
      // Cookie line was not carried on to the redirect's target.
      QCOMPARE(victim.requests(),
               QList<QByteArray>{"GET /a.jpg HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-Agent: "
                                 "Default\r\nHost: 127.0.0.1\r\nAccept: */*\r\nAccept-Language: "
                                 "en\r\n\r\n"});
    } else {
      QCOMPARE(victim.connections(), 0);
    }
    QVERIFY(server.requests().at(0).contains("\r\nCookie: mine\r\n"));
  }

  // A live part of 16 MiB is shown; one byte more ends the stream, unless
  // its length was announced: then it is skipped and the stream goes on.
  void livePartCap_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("outcome");  // what comes first
    // 16 * 1024 * 1024 is 16777216, the largest size still shown.
    QTest::newRow("16 MiB") << 16 * 1024 * 1024 << false << "picture 16777216";
    QTest::newRow("16 MiB and a byte")
        << 16 * 1024 * 1024 + 1 << false << "failed  Error: Picture too large.|Picture too large";
    QTest::newRow("announced 16 MiB") << 16 * 1024 * 1024 << true << "picture 16777216";
    // The part of 16777217 bytes is passed over, so the first picture to arrive is NEXT, with 4
    // bytes.
    QTest::newRow("announced 16 MiB and a byte") << 16 * 1024 * 1024 + 1 << true << "picture 4";
  }
  void livePartCap() {
    QFETCH(int, size);
    QFETCH(bool, announced);
    QFETCH(QString, outcome);
    const QByteArray length =
        announced ? "Content-Length: " + QByteArray::number(size) + "\r\n" : QByteArray();
    Srv server;
    // The second part is what the skipping row waits for. Without a Content-Length, the end of the
    // first part can only be found from the boundary line after it, so that row learns of the
    // excess while reading.
    server.enqueue(
        Srv::chunked("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n"
                     "--b\r\nContent-Type: image/jpeg\r\n" +
                         length + "\r\n" + QByteArray(size, 'p') +
                         "\r\n--b\r\nContent-Length: 4\r\n\r\nNEXT\r\n--b\r\n",
                     {}, true));
    CamFetch fetch;
    Recorder r(fetch);
    QSignalSpy ended(&fetch, &CamFetch::finished);
    QSignalSpy picture(&fetch, &CamFetch::picture);
    CamFetch::Request live = request(server.hostPort() + "/live");
    live.stream = true;
    fetch.start(live);
    // A live stream does not finish after a picture, so the test goes on at whichever of the two
    // signals comes first.
    QTRY_VERIFY_WITH_TIMEOUT(!picture.isEmpty() || !ended.isEmpty(), 20000);
    if (!picture.isEmpty()) {
      QCOMPARE("picture " + QString::number(picture.first().first().toByteArray().size()), outcome);
      QVERIFY(fetch.isRunning());
    } else {
      QCOMPARE(r.log.at(r.log.size() - 2), outcome);
    }
  }

  // The whole fetch has 60 seconds by default, redirects included.
  void defaultDeadline() { QCOMPARE(CamFetch().deadlineMs(), 60000); }

  // The request line carries the path percent-encoded.
  void requestLine() {
    Srv server;
    server.enqueue(Srv::chunked(Srv::response(200, "x"), {}));
    CamFetch fetch;
    QSignalSpy finished(&fetch, &CamFetch::finished);
    // The space becomes %20 and character E9 its two UTF-8 bytes, C3 A9. The %41 stays as written:
    // it is neither decoded to A nor encoded again to %2541.
    fetch.start(request(server.hostPort() + "/my cam/caf" + QChar(0xE9) + ".jpg?q=%41"));
    QVERIFY(finished.wait());
    QCOMPARE(server.requests().at(0).left(server.requests().at(0).indexOf("\r\n")),
             QByteArray("GET /my%20cam/caf%C3%A9.jpg?q=%41 HTTP/1.0"));
  }

  // A date with control bytes or the character 255 is not handed on.
  void unsafeLastModified_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plain") << QByteArray("Mon, 1 Jan") << "Mon, 1 Jan";
    QTest::newRow("bare CR") << QByteArray("Mon\rX: y") << "";
    QTest::newRow("character 1") << QByteArray("Mon\x01X: y") << "";
    // In two pieces for the same reason as above: the digit 1 would be taken into the hex escape.
    QTest::newRow("character 255") << QByteArray(
                                          "Mon\xff"
                                          "1")
                                   << "";
  }
  void unsafeLastModified() {
    QFETCH(QByteArray, value);
    Srv server;
    server.enqueue(
        Srv::chunked(Srv::response(200, "x", "image/jpeg", {"Last-Modified: " + value}), {}));
    CamFetch fetch;
    QSignalSpy picture(&fetch, &CamFetch::picture);
    fetch.start(request(server.hostPort() + "/x.jpg"));
    QVERIFY(picture.wait());
    // Argument 3 of the signal is the date. The picture is delivered in all four rows; an unfit
    // date is only left empty.
    QTEST(picture.at(0).at(3).toString(), "kept");
  }

  // A server that trickles a byte now and then never goes silent, but the
  // whole fetch still ends at its deadline; a stream earns a new deadline
  // with every whole part, and only then.
  void deadline_data() {
    QTest::addColumn<bool>("stream");
    QTest::addColumn<int>("parts");
    QTest::newRow("trickle") << false << 0;
    QTest::newRow("stream, then trickle") << true << 9;
  }
  void deadline() {
    QFETCH(bool, stream);
    QFETCH(int, parts);
    Srv server;
    Srv::Script script{Srv::send(
        "HTTP/1.0 200 OK\r\nContent-Type: " +
        QByteArray(stream ? "multipart/x-mixed-replace; boundary=b" : "image/jpeg") + "\r\n\r\n")};
    // Nine parts 60 ms apart take at least 540 ms, longer than the deadline of 400 ms, so all nine
    // arrive only if whole parts renew it.
    for (int i = 0; i < parts; ++i)
      script << Srv::delay(60)
             << Srv::send("--b\r\nContent-Length: 2\r\n\r\nP" + QByteArray::number(i) + "\r\n");
    // These bytes would trickle on for 6 seconds, longer than the 5 seconds the test waits, so the
    // script's end cannot be what finishes the fetch. In the stream row they complete no part, so
    // the deadline set by the ninth part runs out.
    for (int i = 0; i < 200; ++i) script << Srv::delay(30) << Srv::send("x");
    server.enqueue(script);
    CamFetch fetch;
    fetch.setDeadlineMs(400);
    Recorder r(fetch);
    QSignalSpy finished(&fetch, &CamFetch::finished);
    QSignalSpy pictures(&fetch, &CamFetch::picture);
    CamFetch::Request req = request(server.hostPort() + "/x.jpg");
    req.stream = stream;
    fetch.start(req);
    QVERIFY(finished.wait(5000));
    QCOMPARE(pictures.count(), parts);
    QCOMPARE(r.log.at(r.log.size() - 2), QString("failed  Error: Timed out.|Timed out"));
  }

  void backoff_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("seconds");
    QTest::newRow("no failure") << 30 << 0 << 30;
    // The period doubles with each failure: 1 * 2 is 2, and after three failures 1 * 2 * 2 * 2 is
    // 8.
    QTest::newRow("one") << 1 << 1 << 2;
    QTest::newRow("three") << 1 << 3 << 8;
    // 30 doubled five times is 960, which is held at 600.
    QTest::newRow("capped") << 30 << 5 << 600;
    // A thousand doublings would overflow an int, so the result must reach the limit without
    // computing them in full.
    QTest::newRow("many") << 1 << 1000 << 600;
    QTest::newRow("long period") << 900 << 0 << 900;
    // The limit applies only after a failure: a period of 900 stays 900 in the row above and
    // becomes 600 here.
    QTest::newRow("long period, failed") << 900 << 1 << 600;
  }
  void backoff() {
    QFETCH(int, period);
    QFETCH(int, failures);
    QTEST(retrybackoff::delaySeconds(period, failures), "seconds");
  }

  // A receiver may start or abort the fetch from inside any signal: an
  // abort silences the old run, a start runs the new one to its end, once.
  void reentrantReceivers_data() {
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("restart");
    const QByteArray ok = Srv::response(200, "ONE", "image/jpeg");
    // Each signal is paired with a reply that makes the fetch give it, and the loop below turns
    // each pair into one row that aborts and one that restarts.
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"status", ok},
        {"chunk", ok},
        {"progress", ok},
        {"picture", ok},
        {"finished", ok},
        {"notModified", Srv::response(304, "")},
        {"failed", Srv::response(404, "")},
        {"redirected", Srv::response(302, "", "text/html", {"Location: /other.jpg"})},
    };
    for (const auto& [signal, reply] : cases) {
      QTest::addRow("%s, abort", signal) << QString(signal) << reply << false;
      QTest::addRow("%s, start", signal) << QString(signal) << reply << true;
    }
  }
  void reentrantReceivers() {
    QFETCH(QString, signal);
    QFETCH(QByteArray, reply);
    QFETCH(bool, restart);
    Srv first;
    first.enqueue(Srv::chunked(reply, {2, 40}));
    Srv second;
    second.enqueue(Srv::chunked(Srv::response(200, "TWO", "image/jpeg"), {}));
    CamFetch fetch;
    QStringList log;
    // Length of the log just after the signal that was acted on, or -1 before that. Entries from
    // this index on must belong to the second run.
    qsizetype actedAt = -1;
    const auto saw = [&](const QString& name) {
      log << name;
      // section() cuts "picture ONE" down to its first word so that it matches the row's name. The
      // test of actedAt lets the receiver act only once; otherwise the new run's own signals would
      // restart the fetch over and over.
      if (name.section(' ', 0, 0) != signal || actedAt >= 0) return;
      // Set before start() or abort() is called, because signals given inside that call come back
      // into this function.
      actedAt = log.size();
      if (restart)
        fetch.start(request(second.hostPort() + "/two.jpg"));
      else
        fetch.abort();
    };
    connect(&fetch, &CamFetch::statusText, this, [&](const QString&) { saw("status"); });
    connect(&fetch, &CamFetch::chunkReceived, this, [&](const QByteArray&) { saw("chunk"); });
    connect(&fetch, &CamFetch::progress, this, [&](qint64, qint64) { saw("progress"); });
    connect(&fetch, &CamFetch::picture, this,
            [&](const QByteArray& body, const QString&, const QString&, const QString&) {
              saw("picture " + body);
            });
    connect(&fetch, &CamFetch::notModified, this, [&] { saw("notModified"); });
    connect(&fetch, &CamFetch::failed, this, [&](const FetchError&) { saw("failed"); });
    connect(&fetch, &CamFetch::finished, this, [&] { saw("finished"); });
    connect(&fetch, &CamFetch::redirected, this, [&](const QString&) { saw("redirected"); });
    fetch.start(request(first.hostPort() + "/one.jpg"));
    QTRY_VERIFY_WITH_TIMEOUT(actedAt >= 0, 20000);
    if (!restart) {
      QVERIFY(!fetch.isRunning());
      // The next fetch works, and nothing of the aborted one came between.
      fetch.start(request(second.hostPort() + "/two.jpg"));
    }
    // Where the receiver acts on finished, that entry ends the log before the second run is
    // through, so the picture is waited for as well.
    QTRY_VERIFY_WITH_TIMEOUT(
        log.constLast() == "finished" && !fetch.isRunning() && log.contains("picture TWO"), 20000);
    const QStringList after = log.mid(actedAt);
    // The old run's own finished would make this 2: in the picture rows it was still due when the
    // receiver acted, and it must not come any more.
    QCOMPARE(after.count("finished"), 1);
    QVERIFY2(!after.contains("picture ONE"), qPrintable(after.join(',')));
    QCOMPARE(after.first(), QString("status"));  // the new run's "  Connecting to"
    QCOMPARE(after.mid(after.size() - 2), QStringList({"picture TWO", "finished"}));
  }
};

QTEST_GUILESS_MAIN(TestCamFetch)
#include "tst_camfetch.moc"
