/*
 * Checks the two texts a failed fetch turns into, one for the status line and one for the Error
 * event, and the flag that tells whether the fetch had begun. A table gives each kind with its
 * detail and both expected texts, and one test function runs once per row. The event column also
 * serves as the expected value of the flag, so a row with an empty event states two things at
 * once.
 */
#include <QtTest>

#include "net/FetchError.h"

using Kind = FetchError::Kind;

class TestFetchError : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Every kind, worded as the status line and the Error event show it.
  void texts_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("event");
    // The kind travels as an int column, and texts() casts it back before building the error.
    const auto row = [](const char* name, Kind kind, const QString& detail, const QString& status,
                        const QString& event) {
      QTest::newRow(name) << int(kind) << detail << status << event;
    };
    row("timed out", Kind::TimedOut, {}, "  Error: Timed out.", "Timed out");
    row("not found", Kind::NotFound, {}, "  Error: File not found.", "File not found");
    row("login refused", Kind::LoginRefused, {}, "  Error: Login refused.", "Login refused");
    row("login not supported", Kind::LoginNotSupported, {}, "  Error: Login not supported.",
        "Login not supported");
    row("bad reply", Kind::BadReply, {}, "  Error: Bad reply.", "Bad reply");
    row("incomplete", Kind::PictureIncomplete, {}, "  Error: Picture incomplete.",
        "Picture incomplete");
    row("too large", Kind::PictureTooLarge, {}, "  Error: Picture too large.", "Picture too large");
    row("redirects", Kind::TooManyRedirects, {}, "  Error: Too many redirects.",
        "Too many redirects");
    row("bad redirect", Kind::BadRedirect, {}, "  Error: Bad redirect.", "Bad redirect");
    // The system's own wording arrives as the detail and is shown as it is: two spaces in front on
    // the status line, and no "Error: ".
    row("refused", Kind::ConnectionRefused, "Connection refused", "  Connection refused",
        "Connection refused");
    row("host not found", Kind::HostNotFound, "Host not found", "  Host not found",
        "Host not found");
    row("socket", Kind::SocketError, "Network unreachable", "  Network unreachable",
        "Network unreachable");
    row("address refused", Kind::AddressRefused, {}, "  Error: Address refused.",
        "Address refused");
    row("not a picture", Kind::NotAPicture, {}, "  Error: Not a picture.", "Not a picture");
    row("stream ended", Kind::StreamEnded, {}, "  Error: Stream ended.", "Stream ended");
    // Nothing was sent: no event.
    row("no tls", Kind::TlsNotAvailable, {}, "  Error: TLS is not available", "");
    row("no host", Kind::NoHostName, {}, "  Error: No host name", "");
    row("port", Kind::InvalidPort, {}, "  Error: Invalid port number", "");
    // Here the detail is the scheme's name, set into a fixed sentence, so "RTSP" gives "RTSP is
    // not supported."
    row("rtsp", Kind::UnsupportedScheme, "RTSP", "  Error: RTSP is not supported.", "");
  }
  void texts() {
    QFETCH(int, kind);
    QFETCH(QString, detail);
    QFETCH(QString, status);
    QFETCH(QString, event);
    const FetchError error{Kind(kind), detail};
    QCOMPARE(fetchErrorStatusText(error), status);
    QCOMPARE(fetchErrorEventText(error), event);
    // An empty event text and beforeStart() must agree: a new kind that fails before sending needs
    // both.
    QCOMPARE(error.beforeStart(), event.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestFetchError)
#include "tst_fetcherror.moc"
