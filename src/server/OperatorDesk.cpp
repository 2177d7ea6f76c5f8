/*
 * Serves the operator's pages through a small HTTP server on Qt's event loop. Bytes pass from
 * onConnection and onReadable to replyTo, which waits for a whole request, parses it and hands it
 * to answer. Apart from /login, answer demands a session and a store before it builds a page or
 * calls change. Sessions live in m_sessions, where login puts them, and carry the CSRF token and
 * the message that a change leaves for the next pending page. A connection carries one request and
 * one reply.
 */
#include "server/OperatorDesk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "server/DirectoryStore.h"
#include "server/ModerationPage.h"
#include "server/Reply.h"
#include "server/Request.h"
#include "server/Thumbnail.h"

namespace {

// Counted from the last use, not from the login: sessionOf renews it at every request.
constexpr qint64 kSessionIdleMs = 12 * 3600 * 1000;
constexpr int kRequestTimeoutMs = 10000;
const char kCookie[] = "ovisto_operator";

// bytes must be a multiple of 4, since the buffer is filled in 32-bit words. 32 bytes are 8 words
// and come back as 64 hex digits.
QByteArray randomHex(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
  return raw.toHex();
}

// Takes as long whatever the first difference, so timing tells nothing.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
  // Two empty values do not count as equal, so a missing form field can never match an empty
  // secret.
  if (a.size() != b.size() || a.isEmpty()) return false;
  unsigned char diff = 0;
  // Collects the differing bits of all bytes instead of stopping at the first difference.
  for (qsizetype i = 0; i < a.size(); ++i) diff |= uchar(a[i] ^ b[i]);
  return diff == 0;
}

QByteArray page(int status, const QString& html, const QByteArray& extraHeaders = {}) {
  QByteArray out = reply::http(status, html.toUtf8(), "text/html; charset=utf-8");
  // Inserts right after the status line, the first CRLF, and so ahead of the other headers. The
  // policy allows only what the pages use: the inline style from head, thumbnails from this server
  // and forms that post back to it. Each entry in extraHeaders has to end with its own CRLF, or it
  // would run into the next header.
  out.insert(out.indexOf("\r\n") + 2,
             "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; "
             "img-src 'self'; form-action 'self'; frame-ancestors 'none'\r\n"
             "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n"
             "Referrer-Policy: no-referrer\r\n" +
                 extraHeaders);
  return out;
}

// location goes into the header as it is, so it must hold no line break. The callers pass "/" or a
// path built from a parsed number.
QByteArray seeOther(const QByteArray& location, const QByteArray& extraHeaders = {}) {
  QByteArray out = reply::http(303, "See other\n", "text/plain");
  out.insert(out.indexOf("\r\n") + 2, "Location: " + location + "\r\n" + extraHeaders);
  return out;
}

QByteArray refusal(int status, const QString& text) {
  return page(status, moderationpage::notice(QStringLiteral("Ovisto moderation"), text));
}

// "a=1&b=2" into the map; false for a broken escape or a control character.
bool readPairs(QByteArrayView text, QHash<QString, QString>* into) {
  for (const QByteArray& pair : text.toByteArray().split('&')) {
    // Skips the empty pieces of "a=1&&b=2" or of an empty text, which is therefore valid and adds
    // nothing.
    if (pair.isEmpty()) continue;
    const qsizetype eq = pair.indexOf('=');
    bool ok = true;
    // The split at '&' and '=' comes before the decoding, so an escaped %26 or %3D stays part of
    // the value.
    const QString key = request::decodeValue(eq < 0 ? pair : pair.left(eq), &ok);
    if (!ok) return false;
    const QString value = eq < 0 ? QString() : request::decodeValue(pair.mid(eq + 1), &ok);
    if (!ok) return false;
    for (const QChar c : key + value)
      if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    // A repeated key keeps its last value. For a POST the map already holds the query string, so a
    // form field replaces a query value of the same name.
    into->insert(key, value);
  }
  return true;
}

QByteArray cookieValue(const QByteArray& header) {
  for (const QByteArray& part : header.split(';')) {
    const QByteArray p = part.trimmed();
    // sizeof counts the closing NUL, 15 + 1 = 16, which is just the length of the name and its
    // '='.
    if (p.startsWith(QByteArray(kCookie) + '=')) return p.mid(qsizetype(sizeof kCookie));
  }
  return {};
}

}  // namespace

// Reads the token from the file at path, or makes the file with a fresh token when there is none.
// On false, error says why and token is not to be used.
bool operatorToken(const QString& path, QByteArray* token, QString* error) {
  const QByteArray name = QFile::encodeName(path);
  // O_NOFOLLOW makes a symbolic link at path fail with an error other than ENOENT, so it is
  // reported below and no new file is made.
  int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    // Made with the owner's rights only, whatever the umask.
    fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL also fails when another process made the file since the first open, so its token is
    // not overwritten.
    if (fd < 0) {
      *error =
          QStringLiteral("cannot make %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
      return false;
    }
    const QByteArray made = randomHex(32) + '\n';
    // A partial write counts as a failure, since the file would then hold less than the token
    // returned.
    const bool written = ::write(fd, made.constData(), size_t(made.size())) == made.size();
    ::close(fd);
    if (!written) {
      *error = QStringLiteral("cannot write %1").arg(path);
      return false;
    }
    *token = made.trimmed();
    return true;
  }
  if (fd < 0) {
    *error =
        QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    return false;
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file checked is the file read.
  fstat(fd, &st);
  // 077 covers all rights of group and others: 0640 leaves 040 and is refused, 0600 leaves 0 and
  // passes.
  if ((st.st_mode & 077) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = QStringLiteral(
                 "%1 may be read by others; make it readable by its owner only "
                 "(chmod 600)")
                 .arg(path);
    return false;
  }
  char buf[256];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  *token = QByteArray(buf, n > 0 ? int(n) : 0).trimmed();
  // A failed read gives an empty token and ends here as well.
  if (token->size() < 16) {
    *error = QStringLiteral("%1 holds no token of at least 16 characters").arg(path);
    return false;
  }
  return true;
}

OperatorDesk::OperatorDesk(StoreFn store, QByteArray token, QObject* parent)
    : QObject(parent),
      m_store(std::move(store)),
      m_token(std::move(token)),
      m_server(new QTcpServer(this)) {
  // The server is a child of this object, so Qt deletes it along with the desk.
  connect(m_server, &QTcpServer::newConnection, this, &OperatorDesk::onConnection);
}

OperatorDesk::~OperatorDesk() = default;

// host has to be a numeric address, as QHostAddress looks up no names. With port 0 the system
// picks a free one, which port then tells.
bool OperatorDesk::listen(const QString& host, quint16 port, QString* error) {
  if (m_server->listen(QHostAddress(host), port)) return true;
  *error = m_server->errorString();
  return false;
}

quint16 OperatorDesk::port() const { return m_server->serverPort(); }

void OperatorDesk::onConnection() {
  // One signal may stand for several waiting connections, so all of them are taken.
  while (QTcpSocket* socket = m_server->nextPendingConnection()) {
    // Past this Qt stops reading, and the request is refused as too long.
    socket->setReadBufferSize(kMaxRequest + 1);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Runs from the connection, not from the last byte, so a slow sender can't hold the socket
    // longer. The socket is the timer's context: if it is deleted earlier, the call is dropped.
    QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
  }
}

void OperatorDesk::onReadable(QTcpSocket* socket) {
  // Bytes may still arrive after the reply is written; they must not cause a second one.
  if (socket->property("answered").toBool()) return;
  // peek leaves the bytes in the buffer, so each call sees the request from its start and no parse
  // state is kept between calls.
  const std::optional<QByteArray> out = replyTo(socket->peek(socket->bytesAvailable()));
  if (!out) return;  // the rest is still on its way
  socket->setProperty("answered", true);
  socket->write(*out);
  // Closes only after the pending bytes are written.
  socket->disconnectFromHost();
}

namespace {

// A bare LF would leave the head without its end: refused at once.
bool hasBareLf(const QByteArray& in, qsizetype headEnd) {
  // Until the end of the head is known, everything received is searched; afterwards only the head,
  // since a form body may hold any bytes.
  for (qsizetype i = in.indexOf('\n'); i >= 0 && (headEnd < 0 || i < headEnd);
       i = in.indexOf('\n', i + 1))
    if (i == 0 || in[i - 1] != '\r') return true;
  return false;
}

// Drops the line's CR; false when it had none or holds a control character.
bool takeLine(QByteArray& line) {
  if (!line.endsWith('\r')) return false;
  line.chop(1);
  return std::none_of(line.begin(), line.end(),
                      [](char c) { return (uchar(c) < 0x20 && c != '\t') || c == 0x7f; });
}

}  // namespace

// Gives the reply, or nothing while the request is incomplete. It starts afresh at each call, so
// it must change no state before the request is whole.
std::optional<QByteArray> OperatorDesk::replyTo(const QByteArray& in) {
  const qsizetype end = in.indexOf("\r\n\r\n");
  if (hasBareLf(in, end)) return refusal(400, QStringLiteral("Bad request"));
  if (end < 0) {
    if (in.size() > kMaxRequest) return refusal(413, QStringLiteral("Request too long"));
    return std::nullopt;
  }
  Request r;
  qsizetype length = 0;
  // The head passed on keeps the CRLF of its last line but not the blank line. For "GET /
  // HTTP/1.1" with no headers end is 14: the head is 16 bytes and the body starts at 18.
  if (!readHead(in.left(end + 2), r, length)) return refusal(400, QStringLiteral("Bad request"));
  const qsizetype whole = end + 4 + length;
  if (whole > kMaxRequest) return refusal(413, QStringLiteral("Request too long"));
  if (in.size() < whole) return std::nullopt;  // the form is still on its way
  if (r.method == "POST" && !readPairs(QByteArrayView(in).sliced(end + 4, length), &r.query))
    return refusal(400, QStringLiteral("Bad request"));
  return answer(r);
}

// Fills r and length from the request line and the headers. length is left as the caller set it,
// 0, when there is no Content-Length.
bool OperatorDesk::readHead(const QByteArray& head, Request& r, qsizetype& length) {
  QList<QByteArray> lines = head.split('\n');
  lines.removeLast();  // after the last CRLF
  if (lines.isEmpty() || !takeLine(lines.first())) return false;
  const QList<QByteArray> parts = lines.first().split(' ');
  // A target with a raw space makes more than three parts and is refused.
  if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) return false;
  r.method = parts[0];
  const QByteArray& target = parts[1];
  const qsizetype q = target.indexOf('?');
  // The path stays undecoded, unlike the query, so answer compares it byte for byte.
  r.path = q < 0 ? target : target.left(q);
  if (q >= 0 && !readPairs(QByteArrayView(target).sliced(q + 1), &r.query)) return false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QByteArray& line = lines[i];
    const qsizetype colon = line.indexOf(':');
    // colon was found before takeLine cut the CR, but remains right because only the end of the
    // line changes. 0 means an empty name, -1 no colon at all.
    if (!takeLine(line) || colon <= 0) return false;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "cookie") r.cookie = value;
    if (name != "content-length") continue;
    bool ok = false;
    length = value.toLongLong(&ok);
    if (!ok || length < 0) return false;
  }
  return true;
}

// Null when the cookie is missing, unknown or idle for too long. An expired session is not removed
// here; it stays until login needs its place.
OperatorDesk::Session* OperatorDesk::sessionOf(const Request& r) {
  const QByteArray id = cookieValue(r.cookie);
  const auto it = m_sessions.find(id);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (id.isEmpty() || it == m_sessions.end() || now - it->lastUsedMs > kSessionIdleMs)
    return nullptr;
  // Also keeps this session from being the one login drops next.
  it->lastUsedMs = now;
  return &*it;
}

QByteArray OperatorDesk::login(const Request& r) {
  if (!sameSecret(r.query.value(QStringLiteral("token")).toLatin1(), m_token))
    return refusal(403, QStringLiteral("That is not the operator token."));
  // The least recently used session makes room for a new one.
  if (m_sessions.size() >= kMaxSessions) {
    auto oldest = m_sessions.begin();
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
      if (it->lastUsedMs < oldest->lastUsedMs) oldest = it;
    m_sessions.erase(oldest);
  }
  // The id and the CSRF token are drawn separately: the id goes to the browser as a cookie that
  // scripts can't read, the token into the forms.
  const QByteArray id = randomHex(32);
  m_sessions.insert(id, {randomHex(32), QDateTime::currentMSecsSinceEpoch(), {}});
  // The redirect takes the browser from the address with the token to "/". With SameSite=Strict
  // the cookie is not sent along with requests that other sites start.
  return seeOther("/", "Set-Cookie: " + QByteArray(kCookie) + '=' + id +
                           "; Path=/; HttpOnly; SameSite=Strict\r\n");
}

// The order matters: login comes before the session check, as it is the way to get one, and the
// store is asked for only once the session is known.
QByteArray OperatorDesk::answer(const Request& r) {
  if (r.method != "GET" && r.method != "POST")
    return refusal(405, QStringLiteral("Method not allowed"));
  if (r.path == "/login")
    return r.method == "GET" ? login(r) : refusal(405, QStringLiteral("Method not allowed"));
  Session* session = sessionOf(r);
  if (!session)
    return refusal(403, QStringLiteral("Open /login?token=... with the token from the operator "
                                       "token file first."));
  DirectoryStore* store = m_store();
  if (!store) return refusal(503, QStringLiteral("The database is away; try again."));
  try {
    // Inside the try, so a StoreError thrown by a change also ends as a 503.
    if (r.method == "POST") return change(r, *session);
    if (r.path == "/refused")
      return page(
          200, moderationpage::refusedPage(store->refused(), QString::fromLatin1(session->csrf)));
    if (r.path.startsWith("/thumb/") && r.path.endsWith(".jpg")) {
      // 11 is "/thumb/" (7) plus ".jpg" (4): "/thumb/ab.jpg" has 13 characters and gives the 2 of
      // "ab".
      const QString id = QString::fromLatin1(r.path.mid(7, r.path.size() - 11));
      const QByteArray jpeg = thumbnail::isId(id) ? store->thumbnail(id) : QByteArray();
      if (jpeg.isEmpty()) return refusal(404, QStringLiteral("Not found"));
      QByteArray out = reply::http(200, jpeg, "image/jpeg");
      // Unlike the pages, a thumbnail may be kept for a day, but only by the operator's own
      // browser and not by a shared cache.
      out.insert(out.indexOf("\r\n") + 2, "Cache-Control: private, max-age=86400\r\n");
      return out;
    }
    if (r.path != "/") return refusal(404, QStringLiteral("Not found"));
    moderationpage::View view;
    view.pending = store->pending();
    // A missing or malformed number becomes 0, the first page; one out of range is clamped later.
    view.page = r.query.value(QStringLiteral("page")).toInt();
    QStringList ids;
    // Looks up thumbnails just for the rows that pendingPage will list, at most kPageSize of them.
    for (const PendingCam& p : moderationpage::shown(view.pending, view.page))
      ids += thumbnail::idOf(p.cam.url);
    view.thumbnails = store->thumbnails(ids);
    view.csrf = QString::fromLatin1(session->csrf);
    // Takes the message out of the session, so it is shown once and is gone on reload.
    view.message = std::exchange(session->message, QString());
    return page(200, moderationpage::pendingPage(view));
  } catch (const StoreError& e) {
    return refusal(503, QStringLiteral("The database failed: %1").arg(e.message()));
  }
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): flat dispatch on the form action
QByteArray OperatorDesk::change(const Request& r, Session& session) {
  // A form from another site has no way to the token.
  if (!sameSecret(r.query.value(QStringLiteral("csrf")).toLatin1(), session.csrf))
    return refusal(403, QStringLiteral("The form is stale or came from elsewhere; nothing was "
                                       "changed. Load the page again."));
  DirectoryStore& store = *m_store();
  // Only the parsed number goes into the redirect, never the text sent. If the change emptied the
  // last page, the clamp leads to the one before.
  const QString back =
      QStringLiteral("/?page=%1").arg(r.query.value(QStringLiteral("page")).toInt());
  // Without a valid id, /approve and /reject fall through to the 404 at the end.
  bool isNumber = false;
  const qint64 id = r.query.value(QStringLiteral("id")).toLongLong(&isNumber);
  if (r.path == "/approve" && isNumber) {
    // Each outcome becomes a message on the next page, not an error status: a cam may well have
    // been handled in another tab since the page was loaded.
    switch (store.approve(id)) {
      case DirectoryStore::Outcome::Done:
        session.message = QStringLiteral("Approved cam %1.").arg(id);
        break;
      case DirectoryStore::Outcome::NoSuchId:
        session.message = QStringLiteral("Cam %1 is no longer pending.").arg(id);
        break;
      case DirectoryStore::Outcome::AlreadyListed:
        session.message = QStringLiteral("Cam %1 is listed already.").arg(id);
        break;
    }
  } else if (r.path == "/reject" && isNumber) {
    session.message = store.reject(id) ? QStringLiteral("Rejected cam %1.").arg(id)
                                       : QStringLiteral("Cam %1 is no longer pending.").arg(id);
  } else if (r.path == "/reject-sender" || r.path == "/reject-prefix") {
    const bool bySender = r.path == "/reject-sender";
    const QString what = r.query.value(QLatin1String(bySender ? "sender" : "prefix")).trimmed();
    // The form's required attribute lets blanks through, and trimmed they are empty. An empty
    // sender would otherwise match cams stored without one.
    if (what.isEmpty()) return refusal(400, QStringLiteral("Say which cams to reject."));
    int rejected = 0;
    // Goes through every pending cam, not just the page on view. A sender must match exactly, a
    // prefix by matchesPrefix, and only cams that reject reports as done are counted.
    for (const PendingCam& p : store.pending())
      if (bySender ? p.address == what : moderationpage::matchesPrefix(p.cam.url, what))
        rejected += store.reject(p.id) ? 1 : 0;
    // The count is filled in first, then the last two in one pass, so a "%3" typed by the operator
    // stays as typed.
    session.message = QStringLiteral("Rejected %1 cams %2 %3.")
                          .arg(rejected)
                          .arg(QLatin1String(bySender ? "sent from" : "under"), what);
  } else {
    return refusal(404, QStringLiteral("Not found"));
  }
  // After a 303 the browser fetches the page with GET, so a reload does not send the form again.
  return seeOther(back.toLatin1());
}
