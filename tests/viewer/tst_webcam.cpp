/*
 * Drives a whole viewer widget against a scripted local server and checks what it sends, shows,
 * stores and announces. Every test starts with a fresh viewer and server; replies are queued
 * first, then a fetch is started and the event loop runs until it ends. The viewer's signals are
 * logged as text in the order they come, and its inner widgets and timers are reached through
 * helper functions. The one-second timers are held back and fired by hand, so countdowns and the
 * hiding of the status line can be stepped exactly.
 */
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>

#include "common/BuildInfo.h"
#include "common/ProgramDir.h"
#include "display/ImageView.h"
#include "display/ThumbView.h"
#include "feed/ManyScans.h"
#include "net/ReplyParser.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHttpServer.h"
#include "support/ViewerParts.h"
#include "viewer/DroppedItem.h"
#include "viewer/HistoryKey.h"
#include "viewer/ImageFiles.h"
#include "viewer/MovieFormat.h"
#include "viewer/PicLabel.h"
#include "viewer/RefreshMenu.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

namespace {

// Encodes a single-coloured picture in the given format. JPEG does not keep colours exactly, so
// tests on fetched JPEGs compare a channel with a threshold, while those on PNG can compare the
// exact colour.
QByteArray picture(const char* format, QColor colour, QSize size = {8, 6}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

using Srv = TestHttpServer;

// Drops the data onto the widget as a window system would.
void dropOnto(QWidget* target, QMimeData* data) {
  const QPoint at = target->rect().center();
  // Both events are built by hand and sent straight to the widget. The enter event has to be
  // accepted first, as a window system offers the drop only to a widget that has agreed to it.
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  QVERIFY(drop.isAccepted());
  // The caller hands over the data and must not use it after this call. In a real drag the drag
  // object would own it; here nothing else does.
  delete data;
}

// Port 0 lets the system pick a free port. The number is read before the server is destroyed on
// return, so a connection to it is then refused.
quint16 closedPort() {
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  return closed.serverPort();
}

}  // namespace

class TestWebCam : public QObject {
  Q_OBJECT

  std::unique_ptr<WebCam> cam;
  std::unique_ptr<TestHttpServer> server;
  QStringList statuses;
  // The viewer's signals as text, in order of emission. Tests compare the whole list to show that
  // nothing else was announced, and clear it after their preparations.
  QStringList events;

  // Two bodies with different bytes. The viewer treats a body equal to the last one as no new
  // image, so tests that need two new pictures alternate them.
  QByteArray red = picture("JPG", Qt::red);
  QByteArray blue = picture("JPG", Qt::blue);

  // Runs one fetch of the path and waits for its end (Done or Error).
  void fetch(const QString& path, const QString& extra = {}) {
    QSignalSpy done(cam.get(), &WebCam::Done);
    QSignalSpy error(cam.get(), &WebCam::Error);
    // The character 1 separates the address from an extra request header. Without an extra header
    // it is left out, so the address stays plain.
    cam->setUrl(server->hostPort() + path + (extra.isEmpty() ? QString() : QChar(1) + extra));
    cam->Refresh();
    // Done and Error are added together because a fetch ends with one of them. The spies are new
    // for each call, so the ends of earlier fetches do not count. Several tests fetch more often
    // than they queue replies and rely on the server repeating its last script.
    QTRY_VERIFY(done.count() + error.count() == 1);
  }
  QString status() const { return viewerparts::lbl(*cam)->Tag(); }

 private Q_SLOTS:
  void init() {
    cam = std::make_unique<WebCam>();
    server = std::make_unique<TestHttpServer>();
    events.clear();
    connect(cam.get(), &WebCam::Error, this, [this](const QString& e) { events << "Error " + e; });
    connect(cam.get(), &WebCam::ImageChange, this,
            [this](const QString&, const QString& u) { events << "ImageChange " + u; });
    connect(cam.get(), &WebCam::Done, this, [this] { events << "Done"; });
    // The one-second timers; the tests fire them, so that no tick of their
    // own comes between two checks.
    for (QTimer* timer :
         {viewerparts::tmrRe(*cam), viewerparts::tmrFalse(*cam), viewerparts::tmrTop(*cam)}) {
      // The ticks fired by hand stand for seconds in the countdown tests, so the interval is
      // confirmed before each timer is held back.
      QCOMPARE(timer->interval(), 1000);
      viewerparts::holdBack(timer);
    }
  }
  void cleanup() {
    // The viewer goes first, so that its connection is closed while the server still exists.
    cam.reset();
    server.reset();
  }

  // A keep-alive server that sends the whole reply at once and never closes.
  void keepAliveReplyArrivesWhole() {
    server->enqueue(Srv::chunked(Srv::response(200, red), {}, true));
    // Shorter than the second waited for further down. If the inactivity timer were left running
    // after the picture, it would fire during that wait and add a third event.
    cam->setInactivityInterval(500);
    fetch("/cam/now.jpg");
    QCOMPARE(events,
             QStringList({"ImageChange http://" + server->hostPort() + "/cam/now.jpg", "Done"}));
    QVERIFY(status().startsWith("  Getting Image [100% of "));
    QCOMPARE(cam->history().count(), 1);
    QCOMPARE(viewerparts::imgMain(*cam)->Picture().size(), QSize(8, 6));
    QCOMPARE(viewerparts::lblPic(*cam)->text(), QString("Image 1"));
    QCOMPARE(viewerparts::tvMain(*cam)->Count(), 1);
    QVERIFY(!cam->fetching());
    QVERIFY(viewerparts::tmrFalse(*cam)->isActive());
    // The open connection is not a silent fetch: no time-out follows the
    // picture while the status line's second runs out on its own.
    viewerparts::tmrFalse(*cam)->start(1000);
    QSignalSpy statusHidden(viewerparts::tmrFalse(*cam), &QTimer::timeout);
    QVERIFY(statusHidden.wait(10000));
    QCOMPARE(events.size(), 2);
    // The address inside a history key leaves out the port, unlike the one in the ImageChange
    // event above.
    QCOMPARE(historykey::address(cam->history().key(1)), QString("127.0.0.1/cam/now.jpg"));
    QFile file(programdir::file("tt.jpg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), red);
  }

  // The body starts after the blank line whether or not a Content-Type came,
  // and whatever ends the header lines.
  void headerBlocks_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("no content type") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: %1\r\n\r\n");
    QTest::newRow("LF only") << QByteArray("HTTP/1.0 200 OK\nContent-Type: image/jpeg\n\n");
    QTest::newRow("neither") << QByteArray("HTTP/1.1 200 OK\nServer: x\n\n");
  }
  void headerBlocks() {
    QFETCH(QByteArray, head);
    // Just the first row has the placeholder for the length. In the other rows this changes
    // nothing, and the body ends when the server closes the connection.
    head.replace("%1", QByteArray::number(red.size()));
    // The first cut falls inside the status line, so the header arrives in pieces and has to be
    // put together before the body can be found.
    server->enqueue(Srv::chunked(head + red, {7, 20}));
    fetch("/x.jpg");
    QCOMPARE(events.last(), QString("Done"));
    QCOMPARE(cam->history().bytes(1), red);
    QFile file(programdir::file("tt.jpg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), red);
  }

  // What ImageChange carries, typed back as the address, asks the same
  // server again: the port is part of it.
  void eventAddressLeadsBack() {
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    server->enqueue(Srv::chunked(Srv::response(200, blue), {}));
    QSignalSpy change(cam.get(), &WebCam::ImageChange);
    fetch("/a/b.jpg");
    const QString shown = change.at(0).at(1).toString();
    QCOMPARE(shown, "http://" + server->hostPort() + "/a/b.jpg");
    QSignalSpy done(cam.get(), &WebCam::Done);
    cam->setUrl(shown);
    cam->Refresh();
    QVERIFY(done.wait());
    QCOMPARE(server->connections(), 2);
    QCOMPARE(cam->history().count(), 2);
    // History keys still carry no port.
    QCOMPARE(historykey::address(cam->history().key(2)), QString("127.0.0.1/a/b.jpg"));
  }

  void replySplitByteByByte() {
    // Qt writes no GIF; a 1x1 one by hand.
    const QByteArray gif = QByteArray::fromHex(
        "47494638396101000100800000ff000000000021f90400000000002c000000000100010000020244010"
        "03b");
    const QByteArray reply = Srv::response(200, gif, "image/gif");
    // One byte per piece puts a cut inside every line ending and inside the blank line, and the
    // connection stays open, so the length has to end the body.
    server->enqueue(Srv::chunked(reply, QList<int>(reply.size(), 1), true));
    fetch("/a/B.GIF");
    QCOMPARE(events.last(), QString("Done"));
    QCOMPARE(viewerparts::imgMain(*cam)->Picture().size(), QSize(1, 1));
    // The temporary file takes its extension from the address, with the capitals it was written
    // in.
    QVERIFY(QFile::exists(programdir::file("tt.GIF")));
  }

  void requestBytesAndStoredDate() {
    server->enqueue(Srv::chunked(
        Srv::response(200, red, "image/jpeg", {"Last-Modified: Tue, 03 Mar 2026 10:00:00 GMT"}),
        {}));
    server->enqueue(Srv::chunked(Srv::response(200, blue), {}));
    fetch("/x.jpg?1", "Cookie: id=7");
    // Pins the request byte for byte: the Host line carries no port, and the extra header comes
    // last, just before the blank line.
    QCOMPARE(server->requests().at(0),
             QByteArray("GET /x.jpg?1 HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-Agent: Default\r\n"
                        "Host: 127.0.0.1\r\nAccept: */*\r\nAccept-Language: en\r\n"
                        "Cookie: id=7\r\n\r\n"));
    fetch("/x.jpg?1");
    // The date the first reply gave as Last-Modified goes back unchanged, directly after the
    // request line.
    QVERIFY(server->requests().at(1).startsWith(
        "GET /x.jpg?1 HTTP/1.0\r\nif-Modified-Since: Tue, 03 Mar 2026 10:00:00 GMT\r\n"
        "Connection: Keep-Alive\r\n"));
    // With NewOnly off the picture is wanted even if it is unchanged, so the condition must not be
    // sent.
    cam->setNewOnly(false);
    fetch("/x.jpg?1");
    QVERIFY(!server->requests().at(2).contains("if-Modified-Since"));
  }

  // Failed fetches leave view, history and the remembered body alone.
  void failures_data() {
    QTest::addColumn<int>("kind");  // 0 scripted reply, 1 refused, 2 redirect loop
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("error");
    QTest::newRow("404") << 0 << Srv::response(404, "<html>gone</html>", "text/html") << false
                         << "  Error: File not found."
                         << "File not found";
    QTest::newRow("304") << 0 << QByteArray("HTTP/1.0 304 Not Modified\r\n\r\n") << false
                         << "  Not a new image: Process stopped."
                         << "Not a new image";
    QTest::newRow("html page") << 0 << Srv::response(200, "<html>hello</html>", "text/html")
                               << false << "  Error: Not a picture."
                               << "Not a picture";
    // The body ends 40 bytes short of the length the header gives. Whether the connection is then
    // reset or closed normally, the picture counts as incomplete.
    QTest::newRow("reset mid-body")
        << 0 << Srv::response(200, red).left(Srv::response(200, red).size() - 40) << true
        << "  Error: Picture incomplete."
        << "Picture incomplete";
    QTest::newRow("closed mid-body")
        << 0 << Srv::response(200, red).left(Srv::response(200, red).size() - 40) << false
        << "  Error: Picture incomplete."
        << "Picture incomplete";
    QTest::newRow("redirect loop") << 2 << QByteArray() << false << "  Error: Too many redirects."
                                   << "Too many redirects";
    // The character 1 is the viewer's own separator between address and extra header, so a
    // Location holding it would be read as an address plus a header. It is refused as a bad
    // redirect.
    QTest::newRow("redirect with the character 1")
        << 0 << QByteArray("HTTP/1.0 302 Found\r\nLocation: /a.jpg\x01X: y\r\n\r\n") << false
        << "  Error: Bad redirect."
        << "Bad redirect";
    QTest::newRow("redirect to another scheme")
        << 0 << QByteArray("HTTP/1.0 302 Found\r\nLocation: ftp://other/p.jpg\r\n\r\n") << false
        << "  Error: File not found."
        << "File not found";
  }
  void failures() {
    QFETCH(int, kind);
    QFETCH(QByteArray, reply);
    QFETCH(bool, reset);
    // A good fetch comes first, so that there is a picture, a history entry and a remembered body
    // for the failure to leave alone. The log is cleared afterwards.
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    fetch("/p.jpg");
    viewerparts::setWatching(*cam, true);
    events.clear();

    if (kind == 0) {
      Srv::Script s{Srv::send(reply), reset ? Srv::reset() : Srv::close()};
      server->enqueue(s);
      fetch("/p.jpg");
    } else if (kind == 2) {
      server->enqueue({Srv::send("HTTP/1.0 302 Found\r\nLocation: /p.jpg\r\n\r\n"), Srv::close()});
      fetch("/p.jpg");
      // One connection belongs to the good fetch. The other 11 are the first request and ten
      // followed redirects; the redirect in the eleventh reply is the one that gives the error.
      QCOMPARE(server->connections(), 1 + 11);
    }
    QFETCH(QString, statusText);
    QFETCH(QString, error);
    QCOMPARE(status(), statusText);
    QCOMPARE(events, QStringList{"Error " + error});
    QCOMPARE(cam->history().count(), 1);
    QCOMPARE(viewerparts::imgMain(*cam)->Picture().pixelColor(0, 0).red() > 200, true);
    QVERIFY(!cam->fetching());
    QVERIFY(viewerparts::tmrFalse(*cam)->isActive());
    QVERIFY(!QFile::exists(programdir::file("tt.jpg")));  // no partial picture stays
    // The countdown goes on: after a 304 with the period, after a failure
    // with twice the period.
    QVERIFY(viewerparts::tmrRe(*cam)->isActive());
    // The period is 30 seconds unless chosen otherwise. A 304 keeps it although it is announced
    // through Error, while a real failure doubles it to 60.
    QCOMPARE(viewerparts::tbMain(*cam)->timerToolTip(),
             error == "Not a new image" ? QString("Timer: Refreshing in 30 sec(s)")
                                        : QString("Timer: Retrying in 60 sec(s)"));

    // The remembered body is still the red picture.
    events.clear();
    // The same body as the very first fetch must be recognised as not new. If the failed reply had
    // replaced the remembered body, this would be stored as a second picture.
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    fetch("/p.jpg");
    QCOMPARE(status(), QString("  Not a New Image: Process Stopped."));
    QCOMPARE(events, QStringList{"Done"});
    QVERIFY(viewerparts::tmrRe(*cam)->isActive());
  }

  // Another cam never shows the last cam's picture under its name: the view is
  // empty from the change until its own first picture, and its failure shows
  // on the empty view. The old cam's fetch, still running, is dropped.
  void anotherCamStartsEmpty_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("shows");
    QTest::newRow("its picture") << Srv::response(200, blue) << "" << true;
    QTest::newRow("its failure") << Srv::response(404, "x", "text/html")
                                 << "  Error: File not found." << false;
  }
  void anotherCamStartsEmpty() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, statusText);
    QFETCH(bool, shows);
    auto* view = cam->findChild<ImageView*>("imgMain");
    QVERIFY(view);
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    fetch("/first.jpg");
    QCOMPARE(view->Picture().pixelColor(0, 0).red() > 200, true);
    // The first cam again, slow this time; the user moves on meanwhile.
    server->enqueue(
        {Srv::delay(300), Srv::send(Srv::response(200, picture("JPG", Qt::green))), Srv::close()});
    cam->Refresh();
    // Waits until the server has the second request, so the old fetch is certainly under way when
    // the address changes.
    QTRY_COMPARE(server->requests().size(), 2);
    cam->setUrl(server->hostPort() + "/second.jpg");
    QVERIFY(view->Picture().isNull());
    // This reply is due after 100 ms and the old cam's after 300 ms. The delay also leaves a
    // moment in which the view must still be empty although the new fetch has started.
    server->enqueue({Srv::delay(100), Srv::send(reply), Srv::close()});
    QSignalSpy done(cam.get(), &WebCam::Done);
    QSignalSpy error(cam.get(), &WebCam::Error);
    cam->Refresh();
    QVERIFY(view->Picture().isNull());
    QTRY_COMPARE(done.count() + error.count(), 1);
    if (shows) {
      QVERIFY(view->Picture().pixelColor(0, 0).blue() > 200);
    } else {
      QVERIFY(view->Picture().isNull());
      QCOMPARE(status(), statusText);
    }
    // The same cam again keeps what it shows.
    cam->setUrl(server->hostPort() + "/second.jpg");
    // Setting the address it already has is no change of cam, so the view keeps its picture, or
    // stays empty after the failure.
    QCOMPARE(view->Picture().isNull(), !shows);
  }

  // A picture larger than the view is decoded at the view's size; zooming in
  // or Original Size bring its full size, decoded off the user-interface thread.
  void fullSizeWhenTheDetailIsWanted_data() {
    QTest::addColumn<bool>("zoom");
    QTest::newRow("zoomed in") << true;
    QTest::newRow("original size") << false;
  }
  void fullSizeWhenTheDetailIsWanted() {
    QFETCH(bool, zoom);
    auto* view = cam->findChild<ImageView*>("imgMain");
    QVERIFY(view);
    server->enqueue(Srv::chunked(Srv::response(200, picture("JPG", Qt::red, {2400, 1800})), {}));
    fetch("/big.jpg");
    QCOMPARE(events.last(), QString("Done"));
    QVERIFY(view->Picture().width() <= view->width() * view->devicePixelRatioF());
    // The history reports the picture's own size, even though the view holds a smaller decoded
    // copy.
    QCOMPARE(cam->history().size(1), QSize(2400, 1800));
    if (zoom) {
      const QPointF centre = QRectF(view->rect()).center();
      // An angle of 240 is two notches of 120, and a positive value zooms in.
      QWheelEvent wheel(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view, &wheel);
      QVERIFY(view->isZoomed());
    } else {
      cam->setOriginalSize(true);
    }
    // The full-size picture is decoded on another thread and arrives later, so the size is polled
    // instead of compared once.
    QTRY_COMPARE(view->Picture().size(), QSize(2400, 1800));
    // A zoom stays on the same part of the scene.
    QCOMPARE(view->isZoomed(), zoom);
  }

  // A progressive JPEG of 10,000 scans is no picture; the next fetch works.
  void scanBombIsNotAPicture() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray progressive;
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    QVERIFY(writer.write(image));
    // Repeats the last scan until the total is 10,000: a file that starts with 10 scans gets 9,990
    // more. The picture stays 64x48, so its size gives no reason to refuse it.
    const QByteArray bomb = withRepeatedLastScan(progressive, 10000 - scanCount(progressive));
    QCOMPARE(scanCount(bomb), 10000);
    server->enqueue(Srv::chunked(Srv::response(200, bomb), {}));
    fetch("/bomb.jpg");
    QCOMPARE(status(), QString("  Error: Not a picture."));
    QCOMPARE(events, QStringList{"Error Not a picture"});
    QCOMPARE(cam->history().count(), 0);
    // The same address answers with a good picture next, which shows that the refused one left
    // nothing behind that blocks later fetches.
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    fetch("/bomb.jpg");
    QCOMPARE(events.last(), QString("Done"));
    QCOMPARE(cam->history().count(), 1);
  }

  void refusedConnection() {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    // Closing frees the port but its number is known, so the connection attempt meets a port where
    // nobody listens.
    closed.close();
    QSignalSpy error(cam.get(), &WebCam::Error);
    cam->setUrl(QString("127.0.0.1:%1/x.jpg").arg(port));
    cam->Refresh();
    QCOMPARE(status(), QString("  Connecting to 127.0.0.1:%1").arg(port));
    QTRY_COMPARE(error.count(), 1);
    // The wording comes from the network layer and can differ between systems. The test therefore
    // asks just for some text and for the same text on the status line.
    QVERIFY(!error.at(0).at(0).toString().isEmpty());
    QCOMPARE(status(), "  " + error.at(0).at(0).toString());
    QVERIFY(!cam->fetching());
  }

  void badPortFailsAtStart_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("too large") << "127.0.0.1:70000/x";
    QTest::newRow("not a number") << "127.0.0.1:ab/x";
  }
  void badPortFailsAtStart() {
    QFETCH(QString, url);
    QSignalSpy error(cam.get(), &WebCam::Error);
    cam->Refresh(url);
    QVERIFY(status().startsWith("  Error: "));
    QVERIFY(!cam->fetching());
    QVERIFY(viewerparts::tmrFalse(*cam)->isActive());
    // A port that cannot be used is found before any connection is made. The status line tells it
    // at once, and no Error signal is sent, unlike a failure during the fetch.
    QCOMPARE(error.count(), 0);
  }

  // A server that accepts and then says nothing ends at the time-out.
  void silentServer() {
    server->enqueueSilence();
    QSignalSpy request(server.get(), &TestHttpServer::requestReceived);
    // Long enough for the Connected status to be seen before the time-out replaces it. The 20
    // seconds below merely leave room for a slow machine.
    cam->setInactivityInterval(1500);
    cam->Refresh(server->hostPort() + "/x.jpg");
    QVERIFY(request.wait());
    QTRY_COMPARE(status(), QString("  Connected!"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("  Error: Timed out."), 20000);
    QCOMPARE(events, QStringList{"Error Timed out"});
    QCOMPARE(cam->history().count(), 0);
    QVERIFY(!QFile::exists(programdir::file("tt.jpg")));
  }

  void timeOutFinishesAReplyWithoutLength() {
    cam->setInactivityInterval(50);
    // No length is given and the connection stays open, so nothing but the 50 ms of silence can
    // end the body. Since the picture is whole, the result is Done and not a time-out error.
    server->enqueue(Srv::chunked(Srv::response(200, red, "image/jpeg", {}, false), {}, true));
    fetch("/x.jpg");
    QCOMPARE(events.last(), QString("Done"));
    QCOMPARE(cam->history().count(), 1);
  }

  // Absolute and relative Locations alike; the extra header stays behind.
  void redirectIsFollowed_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::newRow("absolute path") << QByteArray("/new/b.jpg");
    QTest::newRow("relative name") << QByteArray("new/b.jpg");
    // Resolved against /old.jpg, the x and the double dot cancel out and the single dots vanish,
    // which leaves /new/b.jpg as in the other rows.
    QTest::newRow("dot segments") << QByteArray("./x/../new/./b.jpg");
  }
  void redirectIsFollowed() {
    QFETCH(QByteArray, location);
    server->enqueue(
        {Srv::send("HTTP/1.0 301 Moved\r\nLocation: " + location + "\r\n\r\n"), Srv::close()});
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    fetch("/old.jpg", "Cookie: a");
    QCOMPARE(events,
             QStringList({"ImageChange http://" + server->hostPort() + "/new/b.jpg", "Done"}));
    // The viewer takes over the redirect's target as its own address, without the extra header
    // that belonged to the old one.
    QCOMPARE(cam->Url(), server->hostPort() + "/new/b.jpg");
    QVERIFY(server->requests().at(0).contains("Cookie: a"));
    QVERIFY(!server->requests().at(1).contains("Cookie"));
    QVERIFY(server->requests().at(1).startsWith("GET /new/b.jpg HTTP/1.0"));
  }

  void sameBodyAndNewOnly() {
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    fetch("/x.jpg");
    // One reply was queued, so the server sends the same body again and the viewer finds it equal
    // to the last one. With NewOnly off the same bytes make a second entry.
    fetch("/x.jpg");
    QCOMPARE(status(), QString("  Not a New Image: Process Stopped."));
    QCOMPARE(cam->history().count(), 1);
    cam->setNewOnly(false);
    fetch("/x.jpg");
    QCOMPARE(cam->history().count(), 2);
    // After Delete All the same picture counts as new again.
    cam->setNewOnly(true);
    // The argument 2 is the button's Delete All entry. It also forgets the remembered body,
    // otherwise the next fetch would count as not new and the history would stay empty.
    cam->runToolBarCommand(ViewerToolBar::Delete, 2);
    fetch("/x.jpg");
    QCOMPARE(cam->history().count(), 1);
  }

  void mjpegStreamTakesFirstPart() {
    const QByteArray part1 = "--b\r\nContent-Type: image/jpeg\r\n\r\n" + red + "\r\n";
    const QByteArray part2 = "--b\r\nContent-Type: image/jpeg\r\n\r\n" + blue + "\r\n--b\r\n";
    // The script has no close at its end, so the viewer must finish by itself once the first part
    // is complete. The stored bytes equal the picture exactly, without the line break before the
    // next boundary.
    server->enqueue({Srv::send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; "
                               "boundary=b\r\n\r\n"),
                     Srv::send(part1), Srv::send(part2)});
    fetch("/video.mjpg");
    QCOMPARE(events.last(), QString("Done"));
    QCOMPARE(cam->history().bytes(1), red);
  }

  // The largest picture a body may hold shows, decoded at the view's size;
  // Qt's own limit would refuse it even in grey.
  void twelveThousandSquareJpeg() {
    QImage grey(12000, 12000, QImage::Format_Grayscale8);
    grey.fill(128);
    QByteArray big;
    QBuffer buffer(&big);
    buffer.open(QIODevice::WriteOnly);
    // The low quality of 5 keeps the encoded file below the parser's limit for a body, which is
    // checked below.
    QVERIFY(grey.save(&buffer, "JPG", 5));
    // Releases the 144,000,000 bytes of the grey image before the viewer decodes its own copy.
    grey = QImage();
    QVERIFY(big.size() < ReplyParser::kMaxBody);
    server->enqueue(Srv::chunked(Srv::response(200, big), {}));
    fetch("/big.jpg");
    QCOMPARE(events.last(), QString("Done"));
    const QSize view = (QSizeF(viewerparts::imgMain(*cam)->size()) *
                        viewerparts::imgMain(*cam)->devicePixelRatioF())
                           .toSize();
    // The decoded size is the largest that keeps the square shape within the view, counted in
    // device pixels, so a scaled screen gets a sharper copy.
    QCOMPARE(viewerparts::imgMain(*cam)->Picture().size(),
             QSize(12000, 12000).scaled(view, Qt::KeepAspectRatio));
    QCOMPARE(cam->history().size(1), QSize(12000, 12000));
    QCOMPARE(cam->history().bytes(1), big);
    // The limit is in megabytes and holds for the whole process. At four bytes a pixel the picture
    // needs 576,000,000 bytes, which is 549 MB.
    QVERIFY(QImageReader::allocationLimit() >= 12000LL * 12000 * 4 / (1024 * 1024));
  }

  // An alerting picture: a dot on its thumbnail, once, and the viewer shows
  // it by its key.
  void alertPicturesAreMarkedAndShown() {
    QStringList keys;
    connect(&cam->feed(), &CamFeed::picture, this,
            [&keys](const FeedPicture& p) { keys << p.key(); });
    // Red comes twice but not in a row. A body is compared with the last one, so all three are
    // stored, and each gets its own key although the address is the same.
    for (const QByteArray& body : {red, blue, red}) {
      server->enqueue(Srv::chunked(Srv::response(200, body), {}));
      fetch("/x.jpg");
    }
    QCOMPARE(keys.size(), 3);
    QCOMPARE(cam->history().count(), 3);
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 3);
    const QImage plain = cam->history().thumbnail(2);
    // The collected keys count from 0 and history entries from 1, so keys[1] belongs to entry 2.
    cam->MarkAlertPicture(keys[1]);
    QVERIFY(cam->history().isAlerted(2));
    QVERIFY(!cam->history().isAlerted(1) && !cam->history().isAlerted(3));
    const QImage dotted = cam->history().thumbnail(2);
    QCOMPARE(dotted.size(), plain.size());
    // Top right: orange over what was blue; the opposite corner untouched.
    const QColor dot = dotted.pixelColor(dotted.width() - 3 - dotted.height() / 10 - 1,
                                         3 + dotted.height() / 10 + 1);
    QVERIFY2(dot.red() > 200 && dot.blue() < 80, qPrintable(dot.name()));
    QCOMPARE(dotted.pixelColor(2, dotted.height() - 3).rgb(),
             plain.pixelColor(2, plain.height() - 3).rgb());
    cam->MarkAlertPicture(keys[1]);  // marked once only
    QCOMPARE(cam->history().thumbnail(2), dotted);

    QVERIFY(cam->ShowAlertPicture(keys[0]));
    QCOMPARE(cam->history().current(), 1);
    QCOMPARE(viewerparts::lblPic(*cam)->text(), QString("Image 1"));
    // An unknown key is answered with false, and the picture shown before stays the current one.
    QVERIFY(!cam->ShowAlertPicture(keys[0] + QStringLiteral("x")));
    QCOMPARE(cam->history().current(), 1);
  }

  void fullHistoryDropsOldest() {
    // Pictures added directly are stored even when they are all the same, so a loop over one
    // picture fills the history to its limit.
    for (int i = 0; i < History::kCapacity; ++i) {
      QVERIFY(cam->AddFetchedPicture(red, "127.0.0.1/fill.jpg"));
    }
    const QString oldest = cam->history().key(1);
    server->enqueue(Srv::chunked(Srv::response(200, blue), {}));
    fetch("/x.jpg");
    QCOMPARE(cam->history().count(), 45);
    // The count stays at 45, so a changed first key is what shows that the oldest entry left and
    // the others moved down by one.
    QVERIFY(cam->history().key(1) != oldest);
    QCOMPARE(viewerparts::tvMain(*cam)->Count(), 45);
    QCOMPARE(viewerparts::lblPic(*cam)->text(), QString("Image 45"));
  }

  void httpsCertificateErrorFails() {
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
    // A peer that answers the TLS greeting with plain text.
    QTcpServer plain;
    plain.listen(QHostAddress::LocalHost, 0);
    connect(&plain, &QTcpServer::newConnection, this, [&plain] {
      QTcpSocket* s = plain.nextPendingConnection();
      connect(s, &QTcpSocket::readyRead, s, [s] { s->write("HTTP/1.0 400 Bad\r\n\r\n"); });
    });
    QSignalSpy error(cam.get(), &WebCam::Error);
    const QString url = QString("https://127.0.0.1:%1/x.jpg").arg(plain.serverPort());
    cam->setUrl(url);
    // The https scheme is kept in the address, while http is dropped as the default.
    QCOMPARE(cam->Url(), url);
    cam->Refresh();
    QTRY_COMPARE(error.count(), 1);
    QCOMPARE(status(), "  " + error.at(0).at(0).toString());
    QCOMPARE(cam->history().count(), 0);
  }

  void refreshArgumentWithScheme() {
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    QSignalSpy done(cam.get(), &WebCam::Done);
    cam->Refresh("http://" + server->hostPort() + "/x.jpg");
    QCOMPARE(status(), "  Connecting to " + server->hostPort());
    QVERIFY(done.wait());
    QCOMPARE(cam->Url(), server->hostPort() + "/x.jpg");
  }

  void stopEndsTheFetch() {
    server->enqueueSilence();
    QSignalSpy request(server.get(), &TestHttpServer::requestReceived);
    cam->Refresh(server->hostPort() + "/x.jpg");
    QVERIFY(request.wait());
    cam->runToolBarCommand(ViewerToolBar::Stop);
    QCOMPARE(status(), QString("  Stopped"));
    // Stopping is announced as Done and not as Error, so a host waiting for the end of a fetch is
    // told of it.
    QCOMPARE(events, QStringList{"Done"});
    QVERIFY(!cam->fetching());
    QVERIFY(!QFile::exists(programdir::file("tt.jpg")));
    QVERIFY(viewerparts::tmrFalse(*cam)->isActive());
    QVERIFY(viewerparts::elapse(viewerparts::tmrFalse(*cam)));
    QVERIFY(!viewerparts::lbl(*cam)->isVisible());
  }

  // A new Refresh drops the running fetch; nothing of the old connection comes back.
  void refreshDuringAFetchStartsOver() {
    cam->show();
    // The first request is never answered, which keeps that fetch running until the second Refresh
    // replaces it.
    server->enqueueSilence();
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    QSignalSpy request(server.get(), &TestHttpServer::requestReceived);
    cam->setShowStatus(false);
    cam->Refresh(server->hostPort() + "/slow.jpg");
    QVERIFY(!viewerparts::lbl(*cam)->isVisible());
    QVERIFY(request.wait());
    cam->setShowStatus(true);
    // Switching the status line on in the middle of a fetch does not bring it back. It shows again
    // when the next fetch starts.
    QVERIFY(!viewerparts::lbl(*cam)->isVisible());
    QSignalSpy done(cam.get(), &WebCam::Done);
    cam->Refresh(server->hostPort() + "/fast.jpg");
    QVERIFY(viewerparts::lbl(*cam)->isVisible());
    QVERIFY(done.wait());
    QCOMPARE(events,
             QStringList({"ImageChange http://" + server->hostPort() + "/fast.jpg", "Done"}));
    QCOMPARE(cam->history().count(), 1);
    QVERIFY(!cam->fetching());
  }

  void urlProperty() {
    cam->setUrl("HTTP://Cam.Example/x.jpg");
    // The http scheme is recognised in any case and removed, while the host keeps its capitals.
    // Other schemes stay part of the address.
    QCOMPARE(cam->Url(), QString("Cam.Example/x.jpg"));
    cam->setUrl("ftp://h/x");
    QCOMPARE(cam->Url(), QString("ftp://h/x"));
    // Refresh with no cam set does nothing.
    cam->setUrl("");
    cam->runToolBarCommand(ViewerToolBar::Refresh);
    QVERIFY(!cam->fetching());
    QVERIFY(viewerparts::lbl(*cam)->Tag().isEmpty());
    // Properties at their defaults are not written, so an untouched viewer gives an empty map and
    // a changed NewOnly gives just that one entry.
    QCOMPARE(cam->WriteProperties(), QVariantMap());
    cam->setNewOnly(false);
    QCOMPARE(cam->WriteProperties(), (QVariantMap{{"NewOnly", false}}));
  }

  // Stepping back to a picture of a cam on its own port with an extra header:
  // the next refresh asks that same server with that header, while the host
  // is still told the picture's address.
  void entryOfFetchedPictureKeepsPortAndExtraHeader() {
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    server->enqueue(Srv::chunked(Srv::response(200, blue), {}));
    server->enqueue(Srv::chunked(Srv::response(200, blue), {}));
    fetch("/a.jpg", "Cookie: a=1");
    fetch("/b.jpg");
    events.clear();
    cam->runToolBarCommand(ViewerToolBar::Back);
    // The entry brings back port and extra header, although the address in its history key has no
    // port. The event leaves the header out, so the host does not see it.
    QCOMPARE(cam->Url(), server->hostPort() + "/a.jpg" + QChar(1) + "Cookie: a=1");
    QCOMPARE(events, QStringList({"ImageChange http://" + server->hostPort() + "/a.jpg"}));
    QSignalSpy done(cam.get(), &WebCam::Done);
    cam->runToolBarCommand(ViewerToolBar::Refresh);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(server->requests().size(), 3);
    QVERIFY(server->requests().at(2).startsWith("GET /a.jpg HTTP/1.0\r\n"));
    QVERIFY(server->requests().at(2).contains("\r\nCookie: a=1\r\n"));
  }

  // Showing an entry re-targets the viewer to the entry's address.
  void showingEntriesTakesTheirAddress() {
    // The movie frame comes first, as loading a movie empties the history.
    QTemporaryDir dir;
    const QString movie = dir.filePath("one.ovm");
    QVERIFY(imagefiles::writeFile(movie, movieformat::join({blue})));
    QSignalSpy loaded(cam.get(), &WebCam::MovieFinished);
    cam->LoadMovie(movie);
    // The movie may already have finished inside LoadMovie(). wait() needs a new signal, so the
    // spy is checked first.
    QVERIFY(!loaded.isEmpty() || loaded.wait());
    QCOMPARE(cam->history().count(), 1);
    QVERIFY(cam->AddFetchedPicture(red, "h1/a.jpg"));
    QVERIFY(cam->AddFetchedPicture(blue, "https://h2/b.jpg", "d"));
    const QString opened = dir.filePath("opened.jpg");
    QVERIFY(imagefiles::writeFile(opened, red));
    ScriptedDialogs dialogs;
    dialogs.files.enqueue(opened);
    cam->runToolBarCommand(ViewerToolBar::Open);
    QCOMPARE(cam->history().count(), 4);
    events.clear();
    // This address stands for whatever the user had set. A movie frame has no address of its own,
    // so showing it must leave this one in place.
    cam->setUrl("kept/x.jpg");
    cam->runToolBarCommand(ViewerToolBar::Forward);  // wraps to the movie frame
    QCOMPARE(cam->Url(), QString("kept/x.jpg"));
    cam->runToolBarCommand(ViewerToolBar::Forward);
    QCOMPARE(cam->Url(), QString("h1/a.jpg"));
    cam->runToolBarCommand(ViewerToolBar::Forward);
    QCOMPARE(cam->Url(), QString("https://h2/b.jpg"));
    cam->runToolBarCommand(ViewerToolBar::Forward);
    // The opened file is entry 4. It has no web address, so the viewer's address is emptied, and
    // the event carries the bare scheme.
    QCOMPARE(cam->Url(), QString());
    // Four steps were made but three events came, since the movie frame changed no address.
    QCOMPARE(events, QStringList({"ImageChange http://h1/a.jpg", "ImageChange https://h2/b.jpg",
                                  "ImageChange http://"}));
    QCOMPARE(viewerparts::lblPic(*cam)->text(), QString("Image 4"));
    cam->runToolBarCommand(ViewerToolBar::Back);
    QCOMPARE(viewerparts::lblPic(*cam)->text(), QString("Image 3"));
  }

  void deleteCommands() {
    for (QColor c : {Qt::red, Qt::green, Qt::blue, Qt::white, Qt::black})
      QVERIFY(cam->AddFetchedPicture(picture("PNG", c), "h/" + c.name()));
    const QString fifth = cam->history().key(5);
    cam->runToolBarCommand(ViewerToolBar::Back);
    cam->runToolBarCommand(ViewerToolBar::Back);
    QCOMPARE(cam->history().current(), 3);
    cam->runToolBarCommand(ViewerToolBar::Delete, 1);  // Current
    // Removing the current entry from the middle empties the view and leaves the position at 3,
    // where the old fourth entry has moved. Forward then goes to 4, which is the old fifth.
    QCOMPARE(viewerparts::lblPic(*cam)->text(), QString("Image N/A"));
    QVERIFY(viewerparts::imgMain(*cam)->Picture().isNull());
    QCOMPARE(cam->history().current(), 3);
    cam->runToolBarCommand(ViewerToolBar::Forward);
    QCOMPARE(viewerparts::lblPic(*cam)->text(), QString("Image 4"));
    QCOMPARE(cam->history().key(4), fifth);
    cam->runToolBarCommand(ViewerToolBar::Delete);  // the newest: shows the one before
    QCOMPARE(viewerparts::lblPic(*cam)->text(), QString("Image 3"));
    // Red, green and white remain after both deletions, so the third entry is the white one.
    QCOMPARE(viewerparts::imgMain(*cam)->Picture().pixelColor(0, 0), QColor(Qt::white));
    cam->runToolBarCommand(ViewerToolBar::Delete, 2);  // All
    QCOMPARE(cam->history().count(), 0);
    // On an empty history both commands must leave the view as it is instead of reaching for an
    // entry that does not exist.
    cam->runToolBarCommand(ViewerToolBar::Delete);
    cam->runToolBarCommand(ViewerToolBar::Back);
    QCOMPARE(viewerparts::lblPic(*cam)->text(), QString("Image N/A"));
  }

  void thumbnailMode() {
    QVERIFY(cam->AddFetchedPicture(red, "h/a"));
    QVERIFY(cam->AddFetchedPicture(blue, "h/b"));
    cam->runToolBarCommand(ViewerToolBar::ToggleView);
    QVERIFY(cam->thumbnailMode());
    QCOMPARE(viewerparts::tvMain(*cam)->Count(), 2);
    for (int i = 1; i <= ViewerToolBar::Count; ++i) {
      if (viewerparts::tbMain(*cam)->isSeparator(i)) continue;
      // Positions 6, 7, 9 and 15 are Stop, Refresh, Timer and the view toggle. The rest act on a
      // single shown picture or on movies and are off while thumbnails show.
      const bool on = i == 6 || i == 7 || i == 9 || i == 15;
      QCOMPARE(viewerparts::tbMain(*cam)->isButtonEnabled(i), on);
    }
    // Stands for a click on the first thumbnail. It leaves thumbnail mode, shows that entry and
    // takes over its address.
    Q_EMIT viewerparts::tvMain(*cam)->ImageClick(1);
    QVERIFY(!cam->thumbnailMode());
    QCOMPARE(cam->Url(), QString("h/a"));
    QCOMPARE(viewerparts::lblPic(*cam)->text(), QString("Image 1"));
    QVERIFY(viewerparts::tbMain(*cam)->isButtonEnabled(ViewerToolBar::Open));
  }

  void debugLogToggle() {
    cam->show();
    QTest::mouseClick(viewerparts::lblPic(*cam), Qt::RightButton,
                      Qt::ShiftModifier | Qt::ControlModifier);
    // Ctrl held together with Shift must not open the log; Shift with the right button alone does.
    QVERIFY(!viewerparts::txtDebug(*cam)->isVisible());
    QTest::mouseClick(viewerparts::lblPic(*cam), Qt::RightButton, Qt::ShiftModifier);
    QVERIFY(viewerparts::txtDebug(*cam)->isVisible());
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    fetch("/x.jpg");
    QVERIFY(viewerparts::txtDebug(*cam)->toPlainText().startsWith("HTTP/1.0 200"));
    QTest::mouseClick(viewerparts::lblPic(*cam), Qt::RightButton, Qt::ShiftModifier);
    QVERIFY(!viewerparts::txtDebug(*cam)->isVisible());
  }

  void toolbarPositions() {
    // Button positions count from 1 and the list from 0, hence the i - 1 below. An empty text
    // marks a separator, and the texts are compared letter by letter, so a changed tooltip must be
    // changed here too.
    const QStringList tips{"Open", "Save",       "",           "Back",  "Forward",
                           "Stop", "Refresh",    "",           "Timer", "Delete",
                           "",     "Play Movie", "Stop Movie", "",      "Toogle View"};
    for (int i = 1; i <= ViewerToolBar::Count; ++i) {
      if (tips.at(i - 1).isEmpty()) {
        QVERIFY(viewerparts::tbMain(*cam)->isSeparator(i));
      } else {
        QCOMPARE(viewerparts::tbMain(*cam)->button(i)->toolTip(), tips.at(i - 1));
        QVERIFY(!viewerparts::tbMain(*cam)->button(i)->icon().pixmap(16).isNull());
      }
    }
  }

  void layoutFollowsToolBarAndOriginalSize() {
    cam->resize(600, 400);
    cam->show();
    QVERIFY(viewerparts::imgMain(*cam)->y() > 0);
    cam->setShowToolBar(false);
    QVERIFY(!viewerparts::tbMain(*cam)->isVisible());
    // The picture ends where the 17-pixel status line begins.
    QCOMPARE(viewerparts::imgMain(*cam)->geometry(), QRect(0, 0, 600, 383));
    QCOMPARE(viewerparts::lblURl(*cam)->y(), 0);
    QCOMPARE(viewerparts::lbl(*cam)->geometry().bottom(), 399);
    QCOMPARE(viewerparts::lbl(*cam)->geometry().top(), 383);
    cam->setOriginalSize(true);
    QVERIFY(cam->AddFetchedPicture(picture("PNG", Qt::red, {100, 50}), "h/a.png"));
    // Centred in 600x400: (600 - 100) / 2 = 250 and (400 - 50) / 2 = 175. The picture's own size
    // is used, not the view's.
    QCOMPARE(viewerparts::imgMain(*cam)->geometry(), QRect(250, 175, 100, 50));
    QCOMPARE(viewerparts::lblURl(*cam)->geometry().topLeft(), QPoint(250, 175));
  }

  void urlStrip_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    // The strip shows scheme, host and port but leaves out the path.
    QTest::newRow("host and port") << "cam.example:8080/a/b.jpg"
                                   << "http://cam.example:8080";
    QTest::newRow("https") << "https://cam.example/a.jpg"
                           << "https://cam.example";
    QTest::newRow("no cam") << "" << buildinfo::website();
  }
  void urlStrip() {
    QFETCH(QString, url);
    cam->show();
    cam->setUrl(url);
    viewerparts::movePointer(*cam, QPoint(5, 5), Qt::LeftButton);
    // With a mouse button held the pointer is dragging, so even a position at the top must not
    // bring up the strip.
    QVERIFY(!viewerparts::lblURl(*cam)->isVisible());
    // The strip is 17 pixels high and covers rows 0 to 16, so 17 is the first row outside and 16
    // the last one inside.
    viewerparts::movePointer(*cam, QPoint(5, 17));
    QVERIFY(!viewerparts::lblURl(*cam)->isVisible());
    viewerparts::movePointer(*cam, QPoint(5, 16));
    QVERIFY(viewerparts::lblURl(*cam)->isVisible());
    QTEST(viewerparts::lblURl(*cam)->Tag(), "shown");
    QVERIFY(viewerparts::lblURl(*cam)->centred());
    QVERIFY(viewerparts::tmrTop(*cam)->isActive());
    // The pointer inside the strip keeps it; outside hides it.
    QCursor::setPos(viewerparts::lblURl(*cam)->mapToGlobal(QPoint(3, 3)));
    // Every tick looks again at where the pointer is. Inside the strip it stays; outside it is
    // hidden, its text is cleared and the timer stops.
    QVERIFY(viewerparts::elapse(viewerparts::tmrTop(*cam)));
    QVERIFY(viewerparts::lblURl(*cam)->isVisible());
    QCursor::setPos(cam->mapToGlobal(QPoint(3, cam->height() - 3)));
    QVERIFY(viewerparts::elapse(viewerparts::tmrTop(*cam)));
    QVERIFY(!viewerparts::lblURl(*cam)->isVisible());
    QVERIFY(viewerparts::lblURl(*cam)->Tag().isEmpty());
    QVERIFY(!viewerparts::tmrTop(*cam)->isActive());
  }

  void keyboardMovesPicture() {
    cam->show();
    const QPoint start = viewerparts::imgMain(*cam)->pos();
    for (int i = 0; i < 10; ++i) QTest::keyClick(cam.get(), Qt::Key_Right);
    // Ten presses move 1000 twips, which is 66 whole pixels. Converting each step of 100 by itself
    // would give 60 or 70, so the moves have to be added up in twips.
    QCOMPARE(viewerparts::imgMain(*cam)->pos(), start + QPoint(1000 / 15, 0));
  }

  // The Timer button starts the countdown; its timer's ticks count the
  // period down on the button's tooltip, and the last one fetches.
  void countdownFetchesAfterThePeriod() {
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    cam->setUrl(server->hostPort() + "/x.jpg");
    // Choosing a period does not start the countdown; that takes the Timer button.
    viewerparts::chooseRefresh(*cam, 5);
    QToolButton* timer = viewerparts::tbTimer(*cam);
    QVERIFY(!timer->isChecked());
    QVERIFY(!viewerparts::tmrRe(*cam)->isActive());
    timer->click();
    QVERIFY(timer->isChecked());
    QCOMPARE(viewerparts::tbMain(*cam)->timerToolTip(), QString("Timer: Refreshing in 5 sec(s)"));
    QVERIFY(viewerparts::tmrRe(*cam)->isActive());
    // Four ticks take the tooltip from 5 down to 4, 3, 2 and 1, and none of them may start a
    // fetch.
    for (int i = 1; i < 5; ++i) {
      QVERIFY(viewerparts::elapse(viewerparts::tmrRe(*cam)));
      QCOMPARE(viewerparts::tbMain(*cam)->timerToolTip(),
               QString("Refreshing in %1 sec(s)").arg(5 - i));
      QVERIFY(!cam->fetching());
    }
    QSignalSpy done(cam.get(), &WebCam::Done);
    QVERIFY(viewerparts::elapse(viewerparts::tmrRe(*cam)));
    QVERIFY(cam->fetching());
    // The countdown pauses while the fetch runs and already shows the full period. It goes on once
    // Done has come.
    QVERIFY(!viewerparts::tmrRe(*cam)->isActive());
    QCOMPARE(viewerparts::tbMain(*cam)->timerToolTip(), QString("Refreshing in 5 sec(s)"));
    QVERIFY(done.wait());
    QCOMPARE(server->requests().size(), 1);
    QVERIFY(server->requests().first().startsWith("GET /x.jpg HTTP/1.0\r\n"));
    QCOMPARE(cam->history().count(), 1);
    QVERIFY(viewerparts::tmrRe(*cam)->isActive());
    timer->click();
    QVERIFY(!timer->isChecked());
    QVERIFY(!viewerparts::tmrRe(*cam)->isActive());
    QCOMPARE(viewerparts::tbMain(*cam)->timerToolTip(), QString("Timer"));
  }

  // A failing cam is asked again after twice, four times ... the period, and
  // its error stays on the status line meanwhile; the first success brings
  // the period back.
  void failuresBackOff() {
    cam->show();
    Srv::Script notFound{Srv::send(Srv::response(404, "x", "text/html")), Srv::close()};
    server->enqueue(notFound);
    server->enqueue(notFound);
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    cam->setUrl(server->hostPort() + "/x.jpg");
    viewerparts::chooseRefresh(*cam, 5);
    viewerparts::setWatching(*cam, true);
    QSignalSpy error(cam.get(), &WebCam::Error);
    QSignalSpy done(cam.get(), &WebCam::Done);
    // Fires n countdown ticks and checks before each that no fetch has begun, so the fetch has to
    // start on exactly the last one.
    const auto runTicks = [this](int n) {
      for (int i = 0; i < n; ++i) {
        QVERIFY(!cam->fetching());
        QVERIFY(viewerparts::elapse(viewerparts::tmrRe(*cam)));
      }
      QVERIFY(cam->fetching());
    };
    runTicks(5);
    QTRY_COMPARE(error.count(), 1);
    // With a period of 5 the first failure gives a wait of 10 and the second 20. Each round fires
    // one tick to check the tooltip and then the remaining 9 or 19.
    for (int wait : {10, 20}) {
      QCOMPARE(viewerparts::tbMain(*cam)->timerToolTip(),
               QString("Timer: Retrying in %1 sec(s)").arg(wait));
      QVERIFY(viewerparts::tmrRe(*cam)->isActive());
      QVERIFY(viewerparts::elapse(viewerparts::tmrFalse(*cam)));
      QVERIFY(viewerparts::lbl(*cam)->isVisible());
      QCOMPARE(status(), QString("  Error: File not found."));
      QVERIFY(viewerparts::elapse(viewerparts::tmrRe(*cam)));
      QCOMPARE(viewerparts::tbMain(*cam)->timerToolTip(),
               QString("Timer: Retrying in %1 sec(s)").arg(wait - 1));
      runTicks(wait - 1);
      // After the wait of 10 there have been two errors. After the wait of 20 the good reply adds
      // one Done, which makes three ends in all.
      QTRY_COMPARE(error.count() + done.count(), wait == 10 ? 2 : 3);
    }
    QCOMPARE(done.count(), 1);
    QVERIFY(viewerparts::tmrRe(*cam)->isActive());
    QVERIFY(viewerparts::elapse(viewerparts::tmrRe(*cam)));
    // The success resets the wait to 5, so one tick later 4 are left and the tooltip no longer
    // speaks of retrying.
    QCOMPARE(viewerparts::tbMain(*cam)->timerToolTip(), QString("Refreshing in 4 sec(s)"));
    QVERIFY(viewerparts::elapse(viewerparts::tmrFalse(*cam)));
    QVERIFY(!viewerparts::lbl(*cam)->isVisible());
  }

  // Releasing the Timer button stops the back-off too.
  void releasingTimerStopsRetrying() {
    cam->show();
    server->enqueue({Srv::send(Srv::response(404, "x", "text/html")), Srv::close()});
    viewerparts::setWatching(*cam, true);
    fetch("/x.jpg");
    QCOMPARE(viewerparts::tbMain(*cam)->timerToolTip(), QString("Timer: Retrying in 60 sec(s)"));
    viewerparts::setWatching(*cam, false);
    QCOMPARE(viewerparts::tbMain(*cam)->timerToolTip(), QString("Timer"));
    QVERIFY(!viewerparts::tmrRe(*cam)->isActive());
    // While retries were due the error stayed on the status line. Releasing the button lets the
    // line's timer run again, so the error can go.
    QVERIFY(viewerparts::tmrFalse(*cam)->isActive());
    QVERIFY(viewerparts::elapse(viewerparts::tmrFalse(*cam)));
    QVERIFY(!viewerparts::lbl(*cam)->isVisible());
    // Pressed again, the countdown runs the plain period.
    viewerparts::setWatching(*cam, true);
    QVERIFY(viewerparts::elapse(viewerparts::tmrRe(*cam)));
    // One tick off the plain period of 30, not off the doubled 60, so pressing the button again
    // has forgotten the failure.
    QCOMPARE(viewerparts::tbMain(*cam)->timerToolTip(), QString("Refreshing in 29 sec(s)"));
  }

  // While the pointer rests on the Timer button its tooltip is on screen; the
  // countdown shown there follows every tick.
  void shownTimerTooltipFollowsTheCountdown() {
    cam->setUrl(server->hostPort() + "/x.jpg");
    cam->show();
    QVERIFY(QTest::qWaitForWindowExposed(cam.get()));
    viewerparts::chooseRefresh(*cam, 5);
    viewerparts::setWatching(*cam, true);
    QToolButton* timer = viewerparts::tbTimer(*cam);
    // Shows the tooltip directly in place of a resting pointer. It is tied to the button, and each
    // tick must then replace the text on screen.
    QToolTip::showText(timer->mapToGlobal(QPoint(2, 2)), viewerparts::tbMain(*cam)->timerToolTip(),
                       timer);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(viewerparts::elapse(viewerparts::tmrRe(*cam)));
    QCOMPARE(QToolTip::text(), QString("Refreshing in 4 sec(s)"));
    QVERIFY(viewerparts::elapse(viewerparts::tmrRe(*cam)));
    QCOMPARE(QToolTip::text(), QString("Refreshing in 3 sec(s)"));
    QToolTip::hideText();
  }

  void customPeriod_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("message");
    // Halves go to the even neighbour: 2.5 becomes 2, and 3.5 in the next row becomes 4.
    QTest::newRow("2.5") << "2.5"
                         << "2 sec(s)" << 2 << "";
    QTest::newRow("3.5") << "3.5"
                         << "4 sec(s)" << 4 << "";
    QTest::newRow("exponent") << "1e2"
                              << "100 sec(s)" << 100 << "";
    QTest::newRow("negative") << "-3"
                              << "-3 sec(s)" << -3 << "";
    // A rejected answer leaves the entry's caption at Custom and the period at 30. Text that is no
    // number and a number that is too large have their own messages.
    QTest::newRow("text") << "soon"
                          << "Custom" << 30 << "Must be a number!";
    QTest::newRow("too large") << "40000"
                               << "Custom" << 30
                               << "Number is too large, please choose a small number.";
    QTest::newRow("cancel") << ""
                            << "Custom" << 30 << "";
  }
  void customPeriod() {
    QFETCH(QString, answer);
    ScriptedDialogs dialogs;
    // With no answer queued the dialog counts as cancelled, so the period stays and no message
    // appears.
    if (!answer.isEmpty()) dialogs.inputs.enqueue(answer);
    viewerparts::chooseRefresh(*cam, 99);
    QCOMPARE(dialogs.calls.first().text, QString("Enter a Refresh rate in seconds."));
    QCOMPARE(dialogs.calls.first().title, QString("Custom Refresh"));
    QTEST(viewerparts::mnuTmr(*cam)->item(99)->text(), "caption");
    QTEST(cam->RefreshPeriod(), "period");
    QFETCH(QString, message);
    QCOMPARE(dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    // The custom entry gets the check mark even when the answer was rejected or cancelled and the
    // period is still 30.
    QVERIFY(viewerparts::mnuTmr(*cam)->item(99)->isChecked());
    QVERIFY(!viewerparts::mnuTmr(*cam)->item(30)->isChecked());
  }

  // The status line hides a second after a fetch, but an error stays until
  // the next fetch starts.
  void errorStaysOnTheStatusLine_data() {
    QTest::addColumn<int>("kind");  // 0 reply, 1 refused, 2 bad port
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("stays");
    QTest::newRow("picture") << 0 << Srv::response(200, red) << false;
    // A 304 is sent out through Error like a failure, but the line hides after its second as it
    // does after a picture.
    QTest::newRow("not modified") << 0 << Srv::response(304, {}) << false;
    QTest::newRow("not found") << 0 << Srv::response(404, "gone", "text/html") << true;
    QTest::newRow("not a picture") << 0 << Srv::response(200, "<html>", "text/html") << true;
    QTest::newRow("refused") << 1 << QByteArray() << true;
    QTest::newRow("bad port") << 2 << QByteArray() << true;
  }
  void errorStaysOnTheStatusLine() {
    QFETCH(int, kind);
    QFETCH(QByteArray, reply);
    QFETCH(bool, stays);
    cam->show();
    if (kind == 0) {
      server->enqueue(Srv::chunked(reply, {}));
      fetch("/x.jpg");
    } else if (kind == 1) {
      QSignalSpy error(cam.get(), &WebCam::Error);
      cam->Refresh(QString("127.0.0.1:%1/x.jpg").arg(closedPort()));
      QTRY_COMPARE(error.count(), 1);
    } else {
      // Port 0 fails before any connection is made and sends no Error signal, so there is nothing
      // to wait for.
      cam->Refresh("127.0.0.1:0/x.jpg");
    }
    const QString shown = status();
    QVERIFY(viewerparts::lbl(*cam)->isVisible());
    QVERIFY(viewerparts::elapse(viewerparts::tmrFalse(*cam)));
    QCOMPARE(viewerparts::lbl(*cam)->isVisible(), stays);
    // Hiding the line does not clear its text.
    QCOMPARE(status(), shown);
    // The next fetch starts afresh and, when it succeeds, hides the line again.
    server->enqueue(Srv::chunked(Srv::response(200, blue), {}));
    fetch("/y.jpg");
    QCOMPARE(events.last(), QString("Done"));
    QVERIFY(viewerparts::elapse(viewerparts::tmrFalse(*cam)));
    QVERIFY(!viewerparts::lbl(*cam)->isVisible());
  }

  void urlStripTellsWhenThePictureWasFetched() {
    cam->show();
    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    // The strip gives whole seconds, so a fetch at 12:00:05.9 reads as 12:00:05 and could seem
    // earlier than its start. Going back a second allows for that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    fetch("/x.jpg");
    viewerparts::movePointer(*cam, QPoint(5, 5));
    QCOMPARE(viewerparts::lblURl(*cam)->Tag(), QString("http://127.0.0.1:%1").arg(server->port()));
    const QString note = viewerparts::lblURl(*cam)->note();
    QVERIFY2(note.startsWith("fetched "), qPrintable(note));
    // Skips the eight characters of the leading word and its space, which leaves the time.
    const QTime at = QTime::fromString(note.mid(8), "HH:mm:ss");
    QVERIFY(at.isValid());
    QVERIFY(QDateTime(QDate::currentDate(), at) >= before.addSecs(-1));
    // An opened picture has no fetch time.
    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    QVERIFY(decodePicture(picture("PNG", Qt::green)).save(path));
    ScriptedDialogs dialogs;
    dialogs.files.enqueue(path);
    cam->runToolBarCommand(ViewerToolBar::Open);
    QCOMPARE(cam->history().count(), 2);
    QCursor::setPos(cam->mapToGlobal(QPoint(5, 300)));  // away from the strip, which then goes
    QVERIFY(viewerparts::elapse(viewerparts::tmrTop(*cam)));
    QVERIFY(viewerparts::lblURl(*cam)->Tag().isEmpty());
    viewerparts::movePointer(*cam, QPoint(5, 5));
    QCOMPARE(viewerparts::lblURl(*cam)->note(), QString());
  }

  void copyAndFitShortcuts() {
    cam->resize(500, 400);
    cam->show();
    QVERIFY(QTest::qWaitForWindowExposed(cam.get()));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(viewerparts::imgMain(*cam), Qt::Key_C,
                    Qt::ControlModifier);  // nothing shown yet
    QVERIFY(QGuiApplication::clipboard()->image().isNull());
    const QImage shown = decodePicture(picture("PNG", Qt::red, {320, 200}));
    QVERIFY(cam->AddFetchedPicture(picture("PNG", Qt::red, {320, 200}), "cam.example/a.png"));
    viewerparts::imgMain(*cam)->setFocus();
    QTest::keyClick(viewerparts::imgMain(*cam), Qt::Key_C, Qt::ControlModifier);
    // The clipboard may return the picture in another pixel format, so both sides are converted
    // before they are compared.
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
             shown.convertToFormat(QImage::Format_RGB32));

    QTest::mouseClick(viewerparts::imgMain(*cam), Qt::LeftButton, {}, QPoint(30, 30));
    // A plain click on the picture zooms in, and Ctrl+0 sent to the viewer brings it back to the
    // fitted size.
    QVERIFY(viewerparts::imgMain(*cam)->isZoomed());
    QTest::keyClick(cam.get(), Qt::Key_0, Qt::ControlModifier);
    QVERIFY(!viewerparts::imgMain(*cam)->isZoomed());
    // In Original Size it also puts a moved picture back in its place.
    cam->setOriginalSize(true);
    const QPoint placed = viewerparts::imgMain(*cam)->pos();
    QTest::keyClick(cam.get(), Qt::Key_Left);
    QVERIFY(viewerparts::imgMain(*cam)->pos() != placed);
    QTest::keyClick(cam.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(viewerparts::imgMain(*cam)->pos(), placed);
  }

  void keepAspectRatioIsTheViewersDefault() {
    QVERIFY(cam->KeepAspectRatio());
    QVERIFY(viewerparts::imgMain(*cam)->KeepAspectRatio());
    cam->setKeepAspectRatio(false);
    QVERIFY(!viewerparts::imgMain(*cam)->KeepAspectRatio());
    // A host that saves the viewer's properties does not find this setting among them, even when
    // it differs from the default.
    QVERIFY(!cam->WriteProperties().contains("KeepAspectRatio"));
  }

  // In Original Size a picture moved up goes under the toolbar, which stays opaque.
  void toolbarStaysOpaqueOverAMovedPicture() {
    cam->resize(600, 400);
    cam->show();
    QVERIFY(QTest::qWaitForWindowExposed(cam.get()));
    cam->setOriginalSize(true);
    QVERIFY(cam->AddFetchedPicture(picture("PNG", Qt::red, {500, 300}), "h/a.png"));
    for (int i = 0; i < 40; ++i) QTest::keyClick(cam.get(), Qt::Key_Up);
    QVERIFY(viewerparts::imgMain(*cam)->y() < 0);
    const QImage grabbed = cam->grab().toImage();
    const int barHeight = viewerparts::tbMain(*cam)->height();
    // At 500 wide in a viewer of 600 the picture spans 50 to 550, so the three columns lie over it
    // and red there would mean the toolbar lets it through.
    for (const int x : {260, 300, 500})
      for (const int y : {1, barHeight / 2, barHeight - 2})
        QVERIFY2(grabbed.pixelColor(x, y) != QColor(Qt::red),
                 qPrintable(QString("picture shows at %1,%2").arg(x).arg(y)));
    // Below the bar the picture does show, which proves that it really lies under the points
    // tested above.
    QCOMPARE(grabbed.pixelColor(300, barHeight + 20), QColor(Qt::red));
  }

  void droppedItems_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("result");
    using K = DroppedItem::Kind;
    QTest::newRow("http url") << QList<QUrl>{QUrl("http://cam.example:8080/a.jpg")} << ""
                              << int(K::WebAddress) << "http://cam.example:8080/a.jpg";
    QTest::newRow("https url") << QList<QUrl>{QUrl("https://cam.example/a.jpg")} << ""
                               << int(K::WebAddress) << "https://cam.example/a.jpg";
    QTest::newRow("rtsp url") << QList<QUrl>{QUrl("rtsp://admin@cam.example:8554/live")} << ""
                              << int(K::WebAddress) << "rtsp://admin@cam.example:8554/live";
    QTest::newRow("rtsps text") << QList<QUrl>{} << "RTSPS://cam.example/Streaming/101"
                                << int(K::WebAddress) << "RTSPS://cam.example/Streaming/101";
    QTest::newRow("local file") << QList<QUrl>{QUrl::fromLocalFile("/tmp/a b.jpg")} << ""
                                << int(K::File) << "/tmp/a b.jpg";
    QTest::newRow("ftp url") << QList<QUrl>{QUrl("ftp://cam.example/a.jpg")} << ""
                             << int(K::NotAnAddress) << "";
    // The space and the line break around the text are removed, while the scheme keeps its
    // capitals. A line break inside the text makes it no address, as a later row shows.
    QTest::newRow("text with scheme") << QList<QUrl>{} << "  HTTP://cam.example/a.jpg\n"
                                      << int(K::WebAddress) << "HTTP://cam.example/a.jpg";
    QTest::newRow("text without scheme") << QList<QUrl>{} << "cam.example:81/img/now.jpg"
                                         << int(K::WebAddress) << "cam.example:81/img/now.jpg";
    QTest::newRow("a sentence") << QList<QUrl>{} << "look at this cam" << int(K::NotAnAddress)
                                << "";
    // Without a scheme, a single word with neither dot nor path is not taken for a host name.
    QTest::newRow("a word") << QList<QUrl>{} << "camera" << int(K::NotAnAddress) << "";
    QTest::newRow("text with a line break inside")
        << QList<QUrl>{} << "cam.example/a.jpg\r\nHost: evil" << int(K::NotAnAddress) << "";
    // The separator would add a request header of the dropped text's choosing, so such text is no
    // address.
    QTest::newRow("text with the header separator")
        << QList<QUrl>{} << QString("cam.example/a.jpg") + QChar(1) + "Cookie: x"
        << int(K::NotAnAddress) << "";
    QTest::newRow("empty") << QList<QUrl>{} << "" << int(K::NotAnAddress) << "";
  }
  void droppedItems() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, result);
    const DroppedItem item = DroppedItem::classify(urls, text);
    QCOMPARE(int(item.kind), kind);
    QCOMPARE(item.text, result);
  }

  void dropOntoTheViewer() {
    cam->show();
    QTemporaryDir dir;
    const QString png = dir.filePath("shot.png");
    // Decoding and saving again gives a real file of 30x20, a size that shows below which picture
    // reached the view.
    QVERIFY(decodePicture(picture("PNG", Qt::green, {30, 20})).save(png));
    const QString notes = dir.filePath("notes.txt");
    {
      QFile f(notes);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("just text");
    }

    auto* file = new QMimeData;
    file->setUrls({QUrl::fromLocalFile(png)});
    dropOnto(cam.get(), file);
    QCOMPARE(viewerparts::imgMain(*cam)->Picture().size(), QSize(30, 20));
    QCOMPARE(cam->history().count(), 1);

    auto* other = new QMimeData;
    other->setUrls({QUrl::fromLocalFile(notes)});
    dropOnto(cam.get(), other);
    QCOMPARE(status(), QString("  Dropped file is not a picture."));
    QCOMPARE(cam->history().count(), 1);
    // The notice stays: the status line's timer, run or not, leaves it.
    viewerparts::elapse(viewerparts::tmrFalse(*cam));
    QVERIFY(viewerparts::lbl(*cam)->isVisible());

    auto* words = new QMimeData;
    words->setText("not an address");
    dropOnto(cam.get(), words);
    QCOMPARE(status(), QString("  Dropped text is not a web address."));
    // Neither dropped file has set an address, and the rejected text does not set one either.
    QCOMPARE(cam->Url(), QString());

    server->enqueue(Srv::chunked(Srv::response(200, red), {}));
    QSignalSpy done(cam.get(), &WebCam::Done);
    auto* address = new QMimeData;
    address->setText("http://" + server->hostPort() + "/dropped.jpg");
    dropOnto(cam.get(), address);
    QCOMPARE(cam->Url(), server->hostPort() + "/dropped.jpg");
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(cam->history().count(), 2);
    // This is the first request the server has seen, so the earlier drops started no fetch.
    // Dropping an address starts one without a further command.
    QVERIFY(server->requests().at(0).startsWith("GET /dropped.jpg HTTP/1.0\r\n"));
  }
};

QTEST_MAIN(TestWebCam)
#include "tst_webcam.moc"
