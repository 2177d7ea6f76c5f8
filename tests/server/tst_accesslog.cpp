/*
 * Holds the access log's text rules to exact results: how a line is put together from its values,
 * how a request line is cleaned before it goes between quotes, and which address counts as the
 * client. No server runs here; returned values are compared with literals, so a change of the log
 * format has to change these strings too.
 */
#include <QtTest>

#include "server/AccessLog.h"

class TestAccessLog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void lineFormat() {
    // 2026-01-02T03:04:05.678Z
    const qint64 ms =
        QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC).toMSecsSinceEpoch();
    QCOMPARE(
        accesslog::format(ms, "192.0.2.1", "GET /ovisto/index.cgi?new=1 HTTP/1.0", 200, 1234, 56),
        QByteArray("2026-01-02T03:04:05.678Z 192.0.2.1 \"GET /ovisto/index.cgi?new=1 "
                   "HTTP/1.0\" 200 1234 56\n"));
    // A status of 0 is written as a dash, while the two numbers after it stay 0.
    QCOMPARE(accesslog::format(ms, "::1", "x", 0, 0, 0),
             QByteArray("2026-01-02T03:04:05.678Z ::1 \"x\" - 0 0\n"));
  }

  // Nothing a client sends can make a line of its own or break the quotes.
  void requestLineIsEscapedAndCut() {
    // The quote, the backslash, the control byte and the byte above ASCII become \x and two
    // lower-case hex digits; the Host line is dropped.
    QCOMPARE(accesslog::requestLine("GET /a\"b\\c\x01\xFF HTTP/1.0\r\nHost: x\r\n"),
             QByteArray("GET /a\\x22b\\x5cc\\x01\\xff HTTP/1.0"));
    QCOMPARE(accesslog::requestLine("GET /\n"), QByteArray("GET /"));
    QCOMPARE(accesslog::requestLine(QByteArray(1000, 'a')).size(), 256);
  }

  void clientByTheProxyRule_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QByteArray>("realIp");
    QTest::addColumn<QString>("client");
    QTest::newRow("no proxy set") << "192.0.2.1" << QByteArray("198.51.100.1") << "192.0.2.1";
    QTest::newRow("from the proxy") << "127.0.0.1" << QByteArray("198.51.100.1") << "198.51.100.1";
    QTest::newRow("not from the proxy") << "192.0.2.9" << QByteArray("198.51.100.1") << "192.0.2.9";
    QTest::newRow("not an address") << "127.0.0.1" << QByteArray("evil; DROP") << "127.0.0.1";
    // A list is not split: the whole value is refused and the peer stands.
    QTest::newRow("a list") << "127.0.0.1" << QByteArray("1.2.3.4, 5.6.7.8") << "127.0.0.1";
    QTest::newRow("empty") << "127.0.0.1" << QByteArray() << "127.0.0.1";
    QTest::newRow("IPv6, one spelling")
        << "127.0.0.1" << QByteArray("2001:DB8:0::1") << "2001:db8::1";
    QTest::newRow("mapped") << "127.0.0.1" << QByteArray("::ffff:198.51.100.1") << "198.51.100.1";
  }
  void clientByTheProxyRule() {
    QFETCH(QString, peer);
    QFETCH(QByteArray, realIp);
    QFETCH(QString, client);
    // The row's tag picks the proxy, so renaming the first row changes what it tests. Comparing
    // with a QByteArray compares the text, not two pointers.
    const QString proxy = QTest::currentDataTag() == QByteArray("no proxy set") ? "" : "127.0.0.1";
    QCOMPARE(accesslog::client(peer, realIp, proxy), client);
  }
};

QTEST_GUILESS_MAIN(TestAccessLog)
#include "tst_accesslog.moc"
