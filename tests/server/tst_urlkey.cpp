/*
 * Checks two reductions: a cam URL to one key shared by its equivalent spellings, and an address
 * to the network it lies in. Each test function runs once per row of its data function and
 * compares the result exactly.
 */
#include <QtTest>

#include "server/UrlKey.h"

class TestUrlKey : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sameCamSameKey_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    // A port is dropped only when it is the scheme's default: https loses 443 but keeps 80. In the
    // last row the :// belongs to the query, so the URL still counts as having no scheme and gets
    // http.
    const struct {
      const char* url;
      const char* key;
    } rows[] = {
        {"host/a.jpg", "http://host/a.jpg"},
        {"http://host/a.jpg", "http://host/a.jpg"},
        {"HTTP://host/a.jpg", "http://host/a.jpg"},
        {"http://HOST.Example/a.jpg", "http://host.example/a.jpg"},
        {"http://host:80/a.jpg", "http://host/a.jpg"},
        {"host:80/a.jpg", "http://host/a.jpg"},
        {"https://host:443/a.jpg", "https://host/a.jpg"},
        {"https://host:80/a.jpg", "https://host:80/a.jpg"},
        {"http://host:8080/a.jpg", "http://host:8080/a.jpg"},
        {"http://host:/a.jpg", "http://host/a.jpg"},
        {"http://host", "http://host/"},
        {"http://host?x=1", "http://host/?x=1"},
        // The path and the login are the cam's own.
        {"http://host/A.JPG", "http://host/A.JPG"},
        {"http://User:Pw@Host/a.jpg", "http://User:Pw@host/a.jpg"},
        {"http://[FE80::1]:80/a.jpg", "http://[fe80::1]/a.jpg"},
        {"http://[::1]/a.jpg", "http://[::1]/a.jpg"},
        {"host/a.jpg?u=http://x", "http://host/a.jpg?u=http://x"},
    };
    for (const auto& r : rows) QTest::newRow(r.url) << QString(r.url) << QString(r.key);
    // Joined with QChar, since in one literal \x01 before Cookie would take the C as a hex digit.
    // The host is lowered; the control character and what follows stay in the key.
    QTest::newRow("extra header stays") << QString("HOST/a.jpg") + QChar(1) + "Cookie: A"
                                        << QString("http://host/a.jpg") + QChar(1) + "Cookie: A";
  }
  void sameCamSameKey() {
    QFETCH(QString, url);
    QFETCH(QString, key);
    QCOMPARE(urlkey::of(url), key);
  }

  void networks_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("network");
    QTest::newRow("IPv4") << "203.0.113.77"
                          << "203.0.113.0/24";
    // Cut as IPv6, every mapped address would begin with 64 zero bits and fall into the same
    // network, so it must count as IPv4.
    QTest::newRow("mapped") << "::ffff:203.0.113.77"
                            << "203.0.113.0/24";
    QTest::newRow("IPv6") << "2001:db8:1:2:3:4:5:6"
                          << "2001:db8:1:2::/64";
    QTest::newRow("IPv6 short") << "2001:db8::1"
                                << "2001:db8::/64";
    // Text that is no address comes back unchanged.
    QTest::newRow("not an address") << "nobody"
                                    << "nobody";
  }
  void networks() {
    QFETCH(QString, address);
    QFETCH(QString, network);
    QCOMPARE(urlkey::network(address), network);
  }
};

QTEST_GUILESS_MAIN(TestUrlKey)
#include "tst_urlkey.moc"
