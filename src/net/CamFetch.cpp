/*
 * Runs one fetch as a chain of requests. start() resets the counters; hop() parses a URL field,
 * builds the request and hands it to m_exchange, by way of lookUp() and connectVia() when the
 * request has a pickAddress. The exchange answers through onConnected(), onReceived(), onEnded()
 * and onFailed(), and a redirect or an answered login leads back into hop(). A receiver may start
 * or abort a fetch from inside a signal, so code that goes on after one sends it through report()
 * and returns at once on false. m_run tells a late answer for an earlier run from one for this
 * run.
 */
#include "net/CamFetch.h"

#include <QHostInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include "common/Cp1252.h"
#include "common/PasswordStore.h"
#include "net/HttpAuth.h"
#include "net/HttpRequest.h"
#include "net/ReplyParser.h"

using Kind = FetchError::Kind;

// The exchange is a child, so a fetch moves to another thread whole.
CamFetch::CamFetch(QObject* parent)
    : QObject(parent), m_exchange(this), m_lookupDeadline(new QTimer(this)) {
  m_lookupDeadline->setSingleShot(true);
  // The lookup is dropped before failing: fail() stops only the exchange, so a late answer could
  // otherwise still open a connection.
  connect(m_lookupDeadline, &QTimer::timeout, this, [this] {
    dropLookup();
    fail(Kind::TimedOut);
  });
  connect(&m_exchange, &HttpExchange::connected, this, &CamFetch::onConnected);
  connect(&m_exchange, &HttpExchange::received, this, &CamFetch::onReceived);
  connect(&m_exchange, &HttpExchange::ended, this, &CamFetch::onEnded);
  connect(&m_exchange, &HttpExchange::failed, this, &CamFetch::onFailed);
}

CamFetch::~CamFetch() {
  dropLookup();
  m_exchange.abort();
}

void CamFetch::start(const Request& request) {
  abort();
  m_request = request;
  m_redirects = 0;
  m_loginAttempts = 0;
  m_delivered = false;
  m_sinceStart.start();
  hop(request.urlField, request.lastModified);
}

void CamFetch::abort() {
  ++m_run;
  dropLookup();
  m_exchange.abort();
  advance(Phase::Idle);
}

bool CamFetch::isLive() const { return m_parser && m_parser->isStream(); }

qint64 CamFetch::received() const { return m_parser ? m_parser->received() : 0; }

void CamFetch::setSilenceMs(int ms) {
  m_silenceMs = ms;
  m_exchange.silenceTimer()->setInterval(ms);
}

void CamFetch::setDeadlineMs(int ms) { m_deadlineMs = ms; }

// Sends one request of the run. The exchange gets a bare pointer to the new parser, so it must be
// idle before the old parser is replaced; start(), follow() and onUnauthorized() have aborted it
// by then. urlField may be m_hopField itself, as resend() passes it.
void CamFetch::hop(const QString& urlField, const QString& lastModified) {
  m_hopField = urlField;
  m_hopDate = lastModified;
  m_address = CamUrl::parse(urlField);
  // The last body's memory is filled again when nobody kept that picture
  // (a body the feed compares with, or the history holds, is never reused):
  // fresh pages for every fetch cost page faults that grow with threads.
  QByteArray spent = m_parser ? m_parser->takeBody() : QByteArray();
  m_parser = std::make_unique<ReplyParser>();
  m_parser->reuse(std::move(spent));
  m_parser->setStreaming(m_request.stream);
  m_parser->setMaxPart(kMaxPart);
  advance(m_request.pickAddress ? Phase::Resolving : Phase::Connecting);
  if (!report(&CamFetch::statusText, QStringLiteral("  Connecting to ") + m_address.hostPart))
    return;

  if (m_address.isRtsp()) return fail(Kind::UnsupportedScheme, QStringLiteral("RTSP"));
  if (m_address.host.isEmpty()) return fail(Kind::NoHostName);
  const quint16 port = m_address.port();
  if (port == 0) return fail(Kind::InvalidPort);
  if (m_address.tls && !QSslSocket::supportsSsl()) return fail(Kind::TlsNotAvailable);

  HttpExchange::Rules rules;
  rules.parser = m_parser.get();
  rules.endAtLength = true;
  rules.quietMs = m_silenceMs;
  rules.silenceMs = m_silenceMs;
  // The deadline covers the whole fetch, redirects included.
  rules.deadlineMs =
      m_deadlineMs > 0 ? int(qMax<qint64>(1, m_deadlineMs - m_sinceStart.elapsed())) : 0;
  // Credentials go out only to a server that asked for them earlier in this
  // run; its last challenge is answered straight away, with nc counted on.
  const QString target = httprequest::encodePath(m_address.path);
  QByteArray authorization;
  authorization = httpauth::AnswerCache::instance().authorize(
      spaceKey(), "GET", target.toLatin1(),
      [this](const QString& user) { return passwordFor(user); });
  // Remembered for onUnauthorized(): a 401 to a request without a login is a first question, not a
  // refusal. Only requests that carry a login use up an attempt.
  m_credentialed = !authorization.isEmpty();
  if (m_credentialed) ++m_loginAttempts;
  const QByteArray request =
      BuildRequest(QStringLiteral("GET ") + target, m_address.host, lastModified, m_request.newOnly,
                   m_address.extraHeader, authorization);
  const HttpExchange::Target peer{m_address.host, port, m_address.tls, {}};
  if (m_request.pickAddress) return lookUp(peer, request, rules);
  m_exchange.start(peer, request, rules);
}

void CamFetch::lookUp(const HttpExchange::Target& target, const QByteArray& request,
                      const HttpExchange::Rules& rules) {
  dropLookup();
  QString host = target.host;  // a bracketed IPv6 literal is taken bare
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    host = host.mid(1, host.size() - 2);
  // A literal needs no lookup; QHostInfo would look its name up instead.
  const QHostAddress literal(host);
  if (!literal.isNull()) return connectVia(host, {literal}, target, request, rules);
  if (rules.deadlineMs > 0) m_lookupDeadline->start(rules.deadlineMs);
  // The rules copied here hold a pointer to the current parser. A new start() drops the lookup
  // before hop() replaces that parser, so the pointer still holds when the answer is used.
  m_lookupId = QHostInfo::lookupHost(
      host, this, [this, host, target, request, rules](const QHostInfo& info) {
        if (info.lookupId() != m_lookupId) return;  // dropped
        m_lookupId = -1;
        m_lookupDeadline->stop();
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
          return fail(Kind::HostNotFound, info.errorString());
        connectVia(host, info.addresses(), target, request, rules);
      });
}

void CamFetch::connectVia(const QString& host, const QList<QHostAddress>& resolved,
                          HttpExchange::Target target, const QByteArray& request,
                          HttpExchange::Rules rules) {
  const std::optional<QHostAddress> address = m_request.pickAddress(host, resolved);
  if (!address) return fail(Kind::AddressRefused);
  // The name stays what certificates and the Host header speak of.
  target.peerName = host;
  // Connecting to the address itself leaves no second lookup that might give another one than
  // pickAddress chose.
  target.host = address->toString();
  advance(Phase::Connecting);
  // The lookup has used part of the time: of 60000 ms with 5000 gone, 55000 remain. An overrun
  // gives 1, since 0 stands for no deadline here.
  if (rules.deadlineMs > 0)
    rules.deadlineMs = int(qMax<qint64>(1, m_deadlineMs - m_sinceStart.elapsed()));
  m_exchange.start(target, request, rules);
}

void CamFetch::dropLookup() {
  m_lookupDeadline->stop();
  if (m_lookupId < 0) return;
  QHostInfo::abortHostLookup(std::exchange(m_lookupId, -1));
}

void CamFetch::onConnected() {
  advance(Phase::Reading);
  Q_EMIT statusText(QStringLiteral("  Connected!"));
}

void CamFetch::onReceived(const QByteArray& chunk) {
  if (!report(&CamFetch::chunkReceived, chunk)) return;

  switch (m_exchange.lastResult()) {
    case ReplyParser::Result::NeedMore:
    case ReplyParser::Result::Complete:
      if (!m_parser->headersDone()) return;
      if (m_parser->isStream()) {
        deliverParts();
        return;
      }
      if (!report(&CamFetch::progress, m_parser->received(),
                  m_parser->lengthKnown() ? m_parser->contentLength() : qint64(-1)))
        return;
      Q_EMIT statusText(m_parser->progressText());
      return;
    case ReplyParser::Result::Redirect:
      return follow();
    case ReplyParser::Result::BadRedirect:
      return fail(Kind::BadRedirect);
    case ReplyParser::Result::NotModified:
      m_exchange.abort();
      if (report(&CamFetch::notModified)) end();
      return;
    case ReplyParser::Result::Unauthorized:
      return onUnauthorized();
    case ReplyParser::Result::NotFound:
      return fail(Kind::NotFound);
    case ReplyParser::Result::TooLarge:
    case ReplyParser::Result::BadReply:
      // A stream's parts that came whole before the fault are still shown.
      if (m_parser->isStream() && !deliverParts()) return;
      return fail(m_exchange.lastResult() == ReplyParser::Result::TooLarge ? Kind::PictureTooLarge
                                                                           : Kind::BadReply);
  }
}

void CamFetch::follow() {
  const QString next = camurl::resolveLocation(m_parser->location(), m_address);
  if (next.isEmpty()) return fail(Kind::NotFound);
  // With kMaxRedirects at 10, ten redirects are followed and the eleventh fails. The count runs
  // over the whole fetch, and a resend after a login leaves it as it is.
  if (m_redirects >= kMaxRedirects) return fail(Kind::TooManyRedirects);
  ++m_redirects;
  m_exchange.abort();
  if (!report(&CamFetch::redirected, next)) return;
  // A redirect's target is asked with its own date; the extra header stays behind.
  const QString date = m_request.lastModifiedFor
                           ? m_request.lastModifiedFor(CamUrl::parse(next).historyAddress())
                           : QString();
  hop(next, date);
}

// Hands out the parts that are whole so far. False means that report() stopped the loop, and the
// caller must then return without touching the parser again.
bool CamFetch::deliverParts() {
  for (const QByteArray& part : m_parser->takeParts()) {
    m_delivered = true;
    // Each part renews the deadline, so a live stream may run far beyond m_deadlineMs as long as
    // parts keep coming.
    m_exchange.restartDeadline();
    if (!report(&CamFetch::picture, part, m_address.historyAddress(), m_address.eventAddress(),
                m_parser->lastModified()))
      return false;
  }
  return true;
}

void CamFetch::onEnded(HttpExchange::End) {
  // A stream that has shown a part ends normally, even if the connection closed in the middle of
  // the next one; other replies are first checked for a body cut short.
  if (m_parser->isStream() && m_delivered) return end();
  m_parser->endOfStream();
  if (m_parser->truncated()) return fail(Kind::PictureIncomplete);
  if (!report(&CamFetch::statusText, m_parser->finishText())) return;
  // A copy: a receiver that starts another fetch drops this parser.
  const QByteArray body = m_parser->body();
  if (report(&CamFetch::picture, body, m_address.historyAddress(), m_address.eventAddress(),
             m_parser->lastModified()))
    end();
}

void CamFetch::onFailed(HttpExchange::Failure failure, const QString& description) {
  switch (failure) {
    case HttpExchange::Failure::Socket:
      switch (m_exchange.socketError()) {
        case QAbstractSocket::ConnectionRefusedError:
          return fail(Kind::ConnectionRefused, description);
        case QAbstractSocket::HostNotFoundError:
          return fail(Kind::HostNotFound, description);
        default:
          return fail(Kind::SocketError, description);
      }
    case HttpExchange::Failure::TimedOut:
      return fail(Kind::TimedOut);
    case HttpExchange::Failure::TooLarge:
      return fail(Kind::PictureTooLarge);
  }
}

// The exchange is stopped before the receiver hears of the failure, so a fetch started from the
// failed() slot is not aborted here afterwards. end() runs only when report() returns true, which
// keeps finished() from being sent for a run that is over.
void CamFetch::fail(FetchError::Kind kind, const QString& detail) {
  m_exchange.abort();
  if (report(&CamFetch::failed, FetchError{kind, detail})) end();
}

void CamFetch::end() {
  // Idle comes first, so a receiver of finished() finds the fetch at rest and may call start() at
  // once.
  advance(Phase::Idle);
  Q_EMIT finished();
}

// Built from the user in the address, not from one typed in later, so the key is the same before
// and after provideLogin().
QString CamFetch::spaceKey() const {
  return httpauth::AnswerCache::key(m_address.tls, m_address.user, m_address.host,
                                    m_address.port());
}

userinfo::Key CamFetch::loginKey(const QString& user) const {
  return {m_address.tls, user, m_address.host.toLower(), m_address.port(), {}};
}

std::optional<QString> CamFetch::passwordFor(const QString& user) const {
  if (user.isEmpty()) return std::nullopt;
  // A kept password goes before the one in the address: when "bob:old@cam" was refused and "new"
  // was typed for bob, the next request must carry "new".
  if (std::optional<QString> known = Passwords::instance().known(loginKey(user))) return known;
  if (m_address.hasPassword && user == m_address.user) return m_address.password;
  return std::nullopt;
}

void CamFetch::onUnauthorized() {
  m_exchange.abort();
  const std::optional<httpauth::Answer> answer =
      httpauth::Answer::strongest(httpauth::parseChallenges(m_parser->authenticate()));
  if (!answer) return fail(Kind::LoginNotSupported);
  // With kMaxLoginAttempts at 2, a request without a login may get a 401, the first login may be
  // refused and asked for again, and a 401 to the second login ends the fetch here.
  if (m_loginAttempts >= kMaxLoginAttempts) return fail(Kind::LoginRefused);

  httpauth::AnswerCache& cache = httpauth::AnswerCache::instance();
  const QString key = spaceKey();
  const std::optional<httpauth::AnswerCache::Entry> entry = cache.entry(key);
  const QString user = entry ? entry->user : m_address.user;
  // A stale nonce is no refusal: the same login answers the new one.
  const bool refused = m_credentialed && !answer->stale();
  // Stored before the branches below: hop() builds the next authorization from this entry, and
  // askLogin() fails without one.
  cache.store(key, *answer, user);
  // A refusal does not go on to passwordFor(), which could return the same password from the
  // address again and repeat the refused request.
  if (refused) {
    if (!user.isEmpty()) Passwords::instance().forget(loginKey(user));
    return askLogin(true);
  }
  if (passwordFor(user)) return resend();
  if (user.isEmpty()) return askLogin(false);
  // The answer may come when this object is gone or runs another fetch; the guarded pointer and
  // the run number catch these two cases.
  const quint64 run = m_run;
  QPointer<CamFetch> self(this);
  Passwords::instance().lookup(loginKey(user), [self, run](const std::optional<QString>& pw) {
    if (!self || run != self->m_run) return;
    if (pw) return self->resend();
    self->askLogin(false);
  });
}

void CamFetch::askLogin(bool retry) {
  const std::optional<httpauth::AnswerCache::Entry> entry =
      httpauth::AnswerCache::instance().entry(spaceKey());
  if (!entry || !isSignalConnected(QMetaMethod::fromSignal(&CamFetch::loginNeeded)))
    return fail(Kind::LoginRefused);
  LoginRequest request;
  request.host = m_address.host;
  if (m_address.port() != (m_address.tls ? 443 : 80))
    request.host += QLatin1Char(':') + QString::number(m_address.port());
  request.realm = entry->answer.realm();
  request.user = entry->user;
  request.plainText = entry->answer.isBasic() && !m_address.tls;
  request.retry = retry;
  // Set before the signal, because a receiver may answer from inside its slot and provideLogin()
  // ignores an answer that is not awaited.
  advance(Phase::AwaitingLogin);
  Q_EMIT loginNeeded(request);
}

void CamFetch::provideLogin(const QString& user, const QString& password, bool remember) {
  if (!awaitingLogin()) return;
  // Leaving AwaitingLogin first makes a second answer to the same question do nothing.
  advance(Phase::Connecting);
  if (user.isEmpty()) return fail(Kind::LoginRefused);
  Passwords::instance().keep(loginKey(user), password, remember);
  httpauth::AnswerCache::instance().setUser(spaceKey(), user);
  resend();
}

void CamFetch::cancelLogin() {
  if (!awaitingLogin()) return;
  advance(Phase::Connecting);
  fail(Kind::LoginRefused);
}
