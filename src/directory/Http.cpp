/*
 * Runs one page request at a time over a plain socket and gathers the raw reply in m_reply.
 * Retrieve() sets the target and connects; the connect slot sends the request, and each arriving
 * chunk is added and restarts the quiet timer. The closing tag, the peer's close or the timer then
 * emits Finished with the decoded text, while a socket error is reported through Status. The
 * class's own closes go through closeSocket(), so they do not come back as a disconnect.
 */
#include "directory/Http.h"

#include "common/Cp1252.h"

namespace {

constexpr int kQuietMs = 3000;

// "host", "host:port" or "[v6]:port"; a port that is not a number in range
// leaves the text whole as the host name, on port 80.
void splitHostPort(const QString& hostPart, QString& host, quint16& port) {
  host = hostPart;
  port = 80;
  qsizetype colon = hostPart.lastIndexOf(QLatin1Char(':'));
  if (colon < 0) return;
  if (hostPart.startsWith(QLatin1Char('['))) {
    const qsizetype close = hostPart.indexOf(QLatin1Char(']'));
    if (close < 0) return;
    // "[::1]" has no port: the colon found lies inside the brackets, which are dropped from the
    // host.
    if (close + 1 == hostPart.size()) {
      host = hostPart.mid(1, close - 1);
      return;
    }
    // The port's colon must follow the bracket directly, as in "[::1]:81".
    if (colon != close + 1) return;
  } else if (hostPart.indexOf(QLatin1Char(':')) != colon) {
    return;  // a bare IPv6 address
  }
  bool ok = false;
  const uint value = hostPart.mid(colon + 1).toUInt(&ok);
  if (!ok || value == 0 || value > 65535) return;
  port = quint16(value);
  host = hostPart.left(colon);
  if (host.startsWith(QLatin1Char('['))) host = host.mid(1, host.size() - 2);
}

}  // namespace

http::http(QObject* parent) : QObject(parent) {
  Timer1.setInterval(kQuietMs);
  connect(&Timer1, &QTimer::timeout, this, &http::Timer1_Timer);
  connect(&sckMain, &QTcpSocket::connected, this, &http::sckMain_Connect);
  connect(&sckMain, &QTcpSocket::readyRead, this, &http::sckMain_DataArrival);
  connect(&sckMain, &QTcpSocket::disconnected, this, &http::sckMain_Close);
  connect(&sckMain, &QTcpSocket::errorOccurred, this, &http::sckMain_Error);
}

// Going away ends the retrieval silently.
http::~http() {
  sckMain.disconnect(this);
  closeSocket();
}

void http::Retrieve(const QString& address) {
  if (address.isEmpty()) return;
  m_reply.clear();
  // An earlier retrieval's quiet time must not end this one.
  Timer1.stop();
  m_target = parseAddress(address);
  Q_EMIT Status(QStringLiteral("Connecting"));
  // Drops a connection still open from an earlier call, whose late data would otherwise land in
  // the new reply.
  closeSocket();
  sckMain.connectToHost(m_target.host, m_target.port);
}

http::Address http::parseAddress(const QString& address) {
  QString rest = address;
  if (rest.left(7).compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0) rest = rest.mid(7);
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  Address a;
  a.path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
  splitHostPort(slash < 0 ? rest : rest.left(slash), a.host, a.port);
  return a;
}

void http::sckMain_Connect() {
  Q_EMIT Status(QStringLiteral("Connected"));
  const Address& t = m_target;
  // parseAddress() took the brackets off an IPv6 address for the connection; the Host header needs
  // them again, or the address's colons would run into the port's.
  QString hostLine =
      t.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + t.host + QLatin1Char(']') : t.host;
  if (t.port != 80) hostLine += QLatin1Char(':') + QString::number(t.port);
  const QString request = QStringLiteral("GET ") + t.path +
                          QStringLiteral(
                              " HTTP/1.0\r\n"
                              "Referer: HTTP ActiveX Control\r\n"
                              "Connection: Keep-Alive\r\n"
                              "User-Agent: Default\r\n"
                              "Host: ") +
                          hostLine +
                          QStringLiteral(
                              "\r\n"
                              "Accept: */*\r\n"
                              "Accept-Language: en\r\n"
                              "\r\n");
  sckMain.write(cp1252::encode(request));
}

void http::sckMain_DataArrival() {
  if (!sckMain.isOpen()) return;
  const QByteArray chunk = sckMain.readAll();
  if (chunk.isEmpty()) return;
  Q_EMIT Status(QStringLiteral("Receiving Data"));
  m_reply += chunk;
  // Each chunk begins the quiet period anew, so a slow page is not cut short while data keeps
  // coming.
  Timer1.stop();
  Timer1.start();
  if (chunk.toLower().contains("</html>")) finish();
}

void http::sckMain_Close() {
  // Whatever was still buffered when the peer closed belongs to the page.
  if (sckMain.isOpen()) m_reply += sckMain.readAll();
  finish();
}

void http::sckMain_Error(QAbstractSocket::SocketError error) {
  // The peer closing is the end of the page, reported by disconnected().
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  Q_EMIT Status(QStringLiteral("Error: ") + sckMain.errorString());
  closeSocket();
}

void http::Timer1_Timer() {
  closeSocket();
  // The timer repeats by default, so without this stop Finished would come again every three
  // seconds.
  Timer1.stop();
  Q_EMIT Finished(cp1252::decode(m_reply));
}

void http::finish() {
  // Timer and socket are put to rest before the signal, so a slot may call Retrieve() at once
  // without its new connection being closed here.
  Timer1.stop();
  closeSocket();
  Q_EMIT Finished(cp1252::decode(m_reply));
}

// A close of our own raises no Close event.
void http::closeSocket() {
  // abort() on a connected socket emits disconnected, which would run sckMain_Close() and finish a
  // second time. The earlier blocking state is restored rather than simply cleared.
  const bool blocked = sckMain.blockSignals(true);
  sckMain.abort();
  sckMain.blockSignals(blocked);
}

// "a<b>c" becomes "ac": the tag's three characters go and the search resumes where they stood.
QString http::StripHTML(QString text) {
  qsizetype from = 0;
  for (;;) {
    const qsizetype open = text.indexOf(QLatin1Char('<'), from);
    if (open < 0) return text;
    qsizetype end = text.indexOf(QLatin1Char('>'), open + 1);
    if (end < 0) end = open + 1;
    // qMin keeps the count inside the text when an unmatched "<" is the last character.
    text.remove(open, qMin(end, text.size() - 1) - open + 1);
    from = open;
  }
}
