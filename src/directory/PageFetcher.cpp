#include "directory/PageFetcher.h"

#include "common/Cp1252.h"
#include "net/HttpRequest.h"

namespace {

constexpr int kQuietMs = 3000;
constexpr int kSilenceMs = 10000;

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
    if (close + 1 == hostPart.size()) {
      host = hostPart.mid(1, close - 1);
      return;
    }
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

PageFetcher::PageFetcher(QObject* parent)
    : QObject(parent), sckMain(this), Timer1(*sckMain.silenceTimer()), m_afterError(this) {
  m_afterError.setSingleShot(true);
  m_afterError.setInterval(kQuietMs);
  connect(&m_afterError, &QTimer::timeout, this, &PageFetcher::finish);
  connect(&sckMain, &HttpExchange::connected, this, &PageFetcher::sckMain_Connect);
  connect(&sckMain, &HttpExchange::received, this, &PageFetcher::sckMain_DataArrival);
  connect(&sckMain, &HttpExchange::ended, this, &PageFetcher::sckMain_Close);
  connect(&sckMain, &HttpExchange::failed, this, &PageFetcher::sckMain_Error);
}

// Going away ends the retrieval silently.
PageFetcher::~PageFetcher() { sckMain.abort(); }

void PageFetcher::Retrieve(const QString& address) {
  if (address.isEmpty()) return;
  m_reply.clear();
  // An earlier retrieval's quiet time must not end this one.
  m_afterError.stop();
  m_target = parseAddress(address);
  Q_EMIT Status(QStringLiteral("Connecting"));

  QString hostLine = m_target.host.contains(QLatin1Char(':'))
                         ? QLatin1Char('[') + m_target.host + QLatin1Char(']')
                         : m_target.host;
  if (m_target.port != 80) hostLine += QLatin1Char(':') + QString::number(m_target.port);
  HttpExchange::Rules rules;
  rules.marker = "</html>";
  rules.quietMs = kQuietMs;
  rules.silenceMs = kSilenceMs;
  rules.maxBytes = kMaxReply;
  sckMain.start({m_target.host, m_target.port, false, {}},
                httprequest::pageRequest(m_target.path, hostLine), rules);
}

bool PageFetcher::quietTimerActive() const {
  return (Timer1.isActive() && sckMain.bytesReceived() > 0) || m_afterError.isActive();
}

PageFetcher::Address PageFetcher::parseAddress(const QString& address) {
  QString rest = address;
  if (rest.left(7).compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0) rest = rest.mid(7);
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  Address a;
  a.path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
  splitHostPort(slash < 0 ? rest : rest.left(slash), a.host, a.port);
  return a;
}

void PageFetcher::sckMain_Connect() { Q_EMIT Status(QStringLiteral("Connected")); }

void PageFetcher::sckMain_DataArrival(const QByteArray& chunk) {
  Q_EMIT Status(QStringLiteral("Receiving Data"));
  m_reply += chunk;
}

void PageFetcher::sckMain_Close(HttpExchange::End) { finish(); }

void PageFetcher::sckMain_Error(HttpExchange::Failure failure, const QString& description) {
  switch (failure) {
    case HttpExchange::Failure::Socket:
      Q_EMIT Status(QStringLiteral("Error: ") + description);
      // What had arrived still reaches the host after the quiet time.
      if (!m_reply.isEmpty()) m_afterError.start();
      return;
    case HttpExchange::Failure::TimedOut:
      Q_EMIT Status(QStringLiteral("Error: Timed out"));
      return;
    case HttpExchange::Failure::TooLarge:
      Q_EMIT Status(QStringLiteral("Error: Reply too large"));
      return;
  }
}

void PageFetcher::Timer1_Timer() { sckMain.silenceElapsed(); }

void PageFetcher::finish() {
  m_afterError.stop();
  Q_EMIT Finished(cp1252::decode(m_reply));
}

// One pass: each "<" drops everything up to the next ">" (or, with none
// left, itself and the character after it). The search for ">" only ever
// moves on, so no character is looked at twice.
QString PageFetcher::StripHTML(const QString& text) {
  QString out;
  out.reserve(text.size());
  qsizetype close = -1;  // the last ">" found
  bool noneLeft = false;
  for (qsizetype i = 0; i < text.size();) {
    if (text.at(i) != QLatin1Char('<')) {
      out += text.at(i++);
      continue;
    }
    if (!noneLeft && close <= i) {
      close = text.indexOf(QLatin1Char('>'), i + 1);
      noneLeft = close < 0;
    }
    i = noneLeft ? i + 2 : close + 1;
  }
  return out;
}
