/*
 * Checks how a host written in a URL becomes an address and how that address is judged. One table
 * fixes the kind of sample addresses, a second fixes which spellings parse and to what, and the
 * last test chains the two steps, parsing an odd spelling and classifying the result. Everything
 * runs in the process, without a resolver or a network.
 */
#include <QtTest>

#include "server/AddressClass.h"

using addressclass::Kind;
// Lets a Kind be stored in a QVariant, as the cells of a test table are. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(addressclass::Kind)

class TestAddressClass : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void classify_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<Kind>("kind");
    const struct {
      const char* address;
      Kind kind;
    } rows[] = {
        {"8.8.8.8", Kind::Public},
        {"93.184.216.34", Kind::Public},
        {"127.0.0.1", Kind::Loopback},
        {"127.255.255.254", Kind::Loopback},
        {"10.1.2.3", Kind::Private},
        {"172.16.0.1", Kind::Private},
        {"172.31.255.255", Kind::Private},
        {"172.32.0.1", Kind::Public},
        {"192.168.1.1", Kind::Private},
        {"100.64.0.1", Kind::Private},
        {"169.254.169.254", Kind::LinkLocal},
        {"224.0.0.1", Kind::Multicast},
        {"239.255.255.250", Kind::Multicast},
        {"0.0.0.0", Kind::Unspecified},
        {"0.1.2.3", Kind::Reserved},
        {"192.0.2.1", Kind::Reserved},
        {"198.18.0.1", Kind::Reserved},
        {"203.0.113.9", Kind::Reserved},
        {"240.0.0.1", Kind::Reserved},
        {"255.255.255.255", Kind::Reserved},
        {"2606:4700::1111", Kind::Public},
        {"::1", Kind::Loopback},
        {"::", Kind::Unspecified},
        {"fe80::1", Kind::LinkLocal},
        {"fc00::1", Kind::UniqueLocal},
        {"fd12:3456::1", Kind::UniqueLocal},
        {"fec0::1", Kind::UniqueLocal},
        {"ff02::1", Kind::Multicast},
        {"2001:db8::1", Kind::Reserved},
        {"2001::1", Kind::Reserved},
        {"100::1", Kind::Reserved},
        {"::ffff:127.0.0.1", Kind::Loopback},
        {"::ffff:10.0.0.1", Kind::Private},
        {"::ffff:8.8.8.8", Kind::Public},
        {"::127.0.0.1", Kind::Loopback},
        {"::8.8.8.8", Kind::Reserved},
        {"64:ff9b::7f00:1", Kind::Loopback},
        {"64:ff9b::808:808", Kind::Public},
        {"2002:7f00:1::", Kind::Loopback},
        {"2002:c0a8:101::1", Kind::Private},
    };
    for (const auto& r : rows) QTest::newRow(r.address) << QString(r.address) << r.kind;
  }
  void classify() {
    QFETCH(QString, address);
    QFETCH(Kind, kind);
    const QHostAddress a(address);
    // Catches a mistyped row, which would otherwise be classified as a null address.
    QVERIFY(!a.isNull());
    // Names are compared instead of enum values, so a failure prints words.
    QCOMPARE(addressclass::name(addressclass::classify(a)), addressclass::name(kind));
  }

  // Every spelling a resolver takes for an address, and none for names.
  void literals_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");  // empty: not an address
    QTest::newRow("dotted") << "127.0.0.1"
                            << "127.0.0.1";
    QTest::newRow("two parts") << "127.1"
                               << "127.0.0.1";
    // The last part fills the bytes that are left: 258 is 1 * 256 + 2, which gives 1.2.
    QTest::newRow("three parts") << "10.0.258"
                                 << "10.0.1.2";
    // 127 * 16777216 + 1, the whole address as one number.
    QTest::newRow("one number") << "2130706433"
                                << "127.0.0.1";
    QTest::newRow("hex part") << "0x7f.1"
                              << "127.0.0.1";
    QTest::newRow("hex number") << "0x7F000001"
                                << "127.0.0.1";
    QTest::newRow("octal part") << "0177.0.0.01"
                                << "127.0.0.1";
    QTest::newRow("trailing dot") << "127.0.0.1."
                                  << "127.0.0.1";
    QTest::newRow("zero") << "0"
                          << "0.0.0.0";
    QTest::newRow("mapped in brackets") << "[::ffff:127.0.0.1]"
                                        << "::ffff:127.0.0.1";
    QTest::newRow("bare IPv6") << "::1"
                               << "::1";
    // The zone is dropped from the result.
    QTest::newRow("zone") << "[fe80::1%eth0]"
                          << "fe80::1";
    QTest::newRow("name") << "cam.example.net"
                          << "";
    QTest::newRow("name with digits") << "127.0.0.1.nip.io"
                                      << "";
    QTest::newRow("part too big") << "256.0.0.1"
                                  << "";
    // 2 to the power 32, one more than fits an address.
    QTest::newRow("number too big") << "4294967296"
                                    << "";
    // After one leading part 24 bits are left, and 16777216 needs 25.
    QTest::newRow("last part too big") << "127.16777216"
                                       << "";
    QTest::newRow("five parts") << "1.2.3.4.5"
                                << "";
    // A leading zero means octal, where 9 is no digit.
    QTest::newRow("bad octal") << "09.0.0.1"
                               << "";
    QTest::newRow("sign") << "+1.2.3.4"
                          << "";
    QTest::newRow("empty part") << "1..2.3"
                                << "";
    QTest::newRow("broken IPv6") << "[::ffff:127.0.0.1"
                                 << "";
  }
  void literals() {
    QFETCH(QString, host);
    QFETCH(QString, address);
    const auto got = addressclass::parseLiteral(host);
    if (address.isEmpty()) {
      // On success got is empty, so the message must not read it unchecked.
      QVERIFY2(!got, qPrintable(got ? got->toString() : QString()));
      return;
    }
    QVERIFY(got);
    QCOMPARE(*got, QHostAddress(address));
  }

  // The odd spellings end up where the plain one does.
  void oddSpellingsOfLoopbackAreLoopback() {
    for (const char* host :
         {"127.1", "2130706433", "0x7f.1", "[::ffff:127.0.0.1]", "017700000001"}) {
      const auto a = addressclass::parseLiteral(host);
      QVERIFY2(a, host);
      QCOMPARE(addressclass::name(addressclass::classify(*a)), QString("loopback"));
    }
  }
};

QTEST_GUILESS_MAIN(TestAddressClass)
#include "tst_addressclass.moc"
