#include "net/CamFetch.h"

#include <QSslSocket>

#include "net/HttpRequest.h"
#include "net/ReplyParser.h"

// The exchange is a child, so a fetch moves to another thread whole.
CamFetch::CamFetch(QObject* parent) : QObject(parent), m_exchange(this) {
  connect(&m_exchange, &HttpExchange::connected, this, &CamFetch::onConnected);
  connect(&m_exchange, &HttpExchange::received, this, &CamFetch::onReceived);
  connect(&m_exchange, &HttpExchange::ended, this, &CamFetch::onEnded);
  connect(&m_exchange, &HttpExchange::failed, this, &CamFetch::onFailed);
}

CamFetch::~CamFetch() { m_exchange.abort(); }

void CamFetch::start(const Request& request) {
  abort();
  m_request = request;
  m_redirects = 0;
  m_delivered = false;
  m_running = true;
  m_sinceStart.start();
  hop(request.urlField, request.lastModified);
}

void CamFetch::abort() {
  ++m_generation;
  m_exchange.abort();
  m_running = false;
}

qint64 CamFetch::received() const { return m_parser ? m_parser->received() : 0; }

void CamFetch::setSilenceMs(int ms) {
  m_silenceMs = ms;
  m_exchange.silenceTimer()->setInterval(ms);
}

void CamFetch::setDeadlineMs(int ms) { m_deadlineMs = ms; }

void CamFetch::hop(const QString& urlField, const QString& lastModified) {
  m_address = CamAddress::parse(urlField);
  m_parser = std::make_unique<ReplyParser>();
  m_parser->setStreaming(m_request.stream);
  const quint64 generation = m_generation;
  Q_EMIT statusText(QStringLiteral("  Connecting to ") + m_address.hostPart);
  if (generation != m_generation) return;

  if (m_address.host.isEmpty()) return fail(QStringLiteral("  Error: No host name"), {});
  const quint16 port = m_address.port();
  if (port == 0) return fail(QStringLiteral("  Error: Invalid port number"), {});
  if (m_address.tls && !QSslSocket::supportsSsl())
    return fail(QStringLiteral("  Error: TLS is not available"), {});

  HttpExchange::Rules rules;
  rules.parser = m_parser.get();
  rules.endAtLength = true;
  rules.quietMs = m_silenceMs;
  rules.silenceMs = m_silenceMs;
  // The deadline covers the whole fetch, redirects included.
  rules.deadlineMs =
      m_deadlineMs > 0 ? int(qMax<qint64>(1, m_deadlineMs - m_sinceStart.elapsed())) : 0;
  const QByteArray request =
      BuildRequest(QStringLiteral("GET ") + httprequest::encodePath(m_address.path), m_address.host,
                   lastModified, m_request.newOnly, m_address.extraHeader);
  m_exchange.start({m_address.host, port, m_address.tls}, request, rules);
}

void CamFetch::onConnected() { Q_EMIT statusText(QStringLiteral("  Connected!")); }

void CamFetch::onReceived(const QByteArray& chunk) {
  const quint64 generation = m_generation;
  Q_EMIT chunkReceived(chunk);
  if (generation != m_generation) return;

  switch (m_exchange.lastResult()) {
    case ReplyParser::Result::NeedMore:
    case ReplyParser::Result::Complete:
      if (!m_parser->headersDone()) return;
      if (m_parser->isStream()) return deliverParts();
      Q_EMIT progress(m_parser->received(),
                      m_parser->lengthKnown() ? m_parser->contentLength() : -1);
      if (generation == m_generation) Q_EMIT statusText(m_parser->progressText());
      return;
    case ReplyParser::Result::Redirect:
      return follow();
    case ReplyParser::Result::BadRedirect:
      return fail(QStringLiteral("  Error: Bad redirect."), QStringLiteral("Bad redirect"));
    case ReplyParser::Result::NotModified:
      m_exchange.abort();
      Q_EMIT notModified();
      if (generation == m_generation) end();
      return;
    case ReplyParser::Result::NotFound:
      return fail(QStringLiteral("  Error: File not found."), QStringLiteral("File not found"));
    case ReplyParser::Result::TooLarge:
      return fail(QStringLiteral("  Error: Picture too large."),
                  QStringLiteral("Picture too large"));
  }
}

void CamFetch::follow() {
  const QString next = camaddress::resolveLocation(m_parser->location(), m_address);
  if (next.isEmpty())
    return fail(QStringLiteral("  Error: File not found."), QStringLiteral("File not found"));
  if (m_redirects >= kMaxRedirects)
    return fail(QStringLiteral("  Error: Too many redirects."),
                QStringLiteral("Too many redirects"));
  ++m_redirects;
  m_exchange.abort();
  const quint64 generation = m_generation;
  Q_EMIT redirected(next);
  if (generation != m_generation) return;
  // A redirect's target is asked with its own date; the extra header stays behind.
  const QString date = m_request.lastModifiedFor
                           ? m_request.lastModifiedFor(CamAddress::parse(next).historyAddress())
                           : QString();
  hop(next, date);
}

void CamFetch::deliverParts() {
  const quint64 generation = m_generation;
  for (const QByteArray& part : m_parser->takeParts()) {
    m_delivered = true;
    m_exchange.restartDeadline();
    Q_EMIT picture(part, m_address.historyAddress(), m_address.eventAddress(),
                   m_parser->lastModified());
    if (generation != m_generation) return;
  }
}

void CamFetch::onEnded(HttpExchange::End) {
  if (m_parser->isStream() && m_delivered) return end();
  m_parser->endOfStream();
  if (m_parser->truncated())
    return fail(QStringLiteral("  Error: Picture incomplete."),
                QStringLiteral("Picture incomplete"));
  const quint64 generation = m_generation;
  Q_EMIT statusText(m_parser->finishText());
  if (generation != m_generation) return;
  Q_EMIT picture(m_parser->body(), m_address.historyAddress(), m_address.eventAddress(),
                 m_parser->lastModified());
  if (generation == m_generation) end();
}

void CamFetch::onFailed(HttpExchange::Failure failure, const QString& description) {
  switch (failure) {
    case HttpExchange::Failure::Socket:
      return fail(QStringLiteral("  ") + description, description);
    case HttpExchange::Failure::TimedOut:
      return fail(QStringLiteral("  Error: Timed out."), QStringLiteral("Timed out"));
    case HttpExchange::Failure::TooLarge:
      return fail(QStringLiteral("  Error: Picture too large."),
                  QStringLiteral("Picture too large"));
  }
}

void CamFetch::fail(const QString& status, const QString& event) {
  m_exchange.abort();
  const quint64 generation = m_generation;
  Q_EMIT failed(status, event);
  if (generation == m_generation) end();
}

void CamFetch::end() {
  m_running = false;
  Q_EMIT finished();
}
