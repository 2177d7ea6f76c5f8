/*
 * Reads WWW-Authenticate challenges, picks the strongest one it can answer and produces the
 * Authorization value for it. parseChallenges() runs a Reader over each header value,
 * Answer::strongest() turns the resulting list into an Answer, and Answer::authorization()
 * computes the reply for one request. An Answer carries state from request to request, namely the
 * nonce count and the session key, so AnswerCache keeps it under a mutex and counts on the stored
 * object itself.
 */
#include "net/HttpAuth.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace httpauth {

namespace {

bool isTchar(QChar c) {
  // Must come before the narrowing to char, or U+0141 would be cut to 0x41 and pass as "A".
  if (c.unicode() > 0x7e) return false;
  const char ch = char(c.unicode());
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         (ch != 0 && QByteArrayView("!#$%&'*+-.^_`|~").contains(ch));
}

bool isToken68Char(QChar c) {
  if (c.unicode() > 0x7e) return false;
  const char ch = char(c.unicode());
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         (ch != 0 && QByteArrayView("-._~+/").contains(ch));
}

// A cursor over one header value. Every read returns false on a grammar fault.
class Reader {
 public:
  // Keeps a reference to the text, so the string must outlive the reader.
  explicit Reader(const QString& text) : m_text(text) {}

  bool atEnd() const { return m_pos >= m_text.size(); }
  // Past the end this gives a null QChar, which matches none of the characters the callers test
  // for.
  QChar peek(qsizetype ahead = 0) const {
    return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : QChar();
  }
  void skipSpace() {
    while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t'))) ++m_pos;
  }
  void skipSeparators() {
    while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t') ||
                        peek() == QLatin1Char(',')))
      ++m_pos;
  }
  // May return an empty string without moving on; callers must treat that as a grammar fault or
  // they would not advance.
  QString token() {
    const qsizetype start = m_pos;
    while (!atEnd() && isTchar(peek())) ++m_pos;
    return m_text.mid(start, m_pos - start);
  }
  // At "name BWS = BWS value": a parameter rather than a token68 or a scheme.
  bool atParameter() const {
    qsizetype p = m_pos;
    while (p < m_text.size() && isTchar(m_text[p])) ++p;
    if (p == m_pos) return false;
    while (p < m_text.size() && (m_text[p] == QLatin1Char(' ') || m_text[p] == QLatin1Char('\t')))
      ++p;
    if (p >= m_text.size() || m_text[p] != QLatin1Char('=')) return false;
    ++p;
    while (p < m_text.size() && (m_text[p] == QLatin1Char(' ') || m_text[p] == QLatin1Char('\t')))
      ++p;
    // What follows the "=" decides. In realm="x" it is a quote, so this is a parameter; in "abc=="
    // it is another "=", and in "abc=" nothing, so both are left to token68().
    return p < m_text.size() && (m_text[p] == QLatin1Char('"') || isTchar(m_text[p]));
  }
  bool token68(QString* out) {
    const qsizetype start = m_pos;
    while (!atEnd() && isToken68Char(peek())) ++m_pos;
    // Padding alone is no token68: at least one character must come before the "=" signs.
    if (m_pos == start) return false;
    while (!atEnd() && peek() == QLatin1Char('=')) ++m_pos;
    *out = m_text.mid(start, m_pos - start);
    return true;
  }
  // Reads a bare token or a quoted string. The quoted form is returned without its quotes and with
  // escapes undone, so an empty quoted value is valid while an empty token is not.
  bool value(QString* out) {
    if (peek() != QLatin1Char('"')) {
      *out = token();
      return !out->isEmpty();
    }
    ++m_pos;
    QString text;
    while (!atEnd()) {
      QChar c = peek();
      ++m_pos;
      if (c == QLatin1Char('"')) {
        *out = text;
        return true;
      }
      // The character after a backslash is taken literally, so \" adds a quote instead of ending
      // the string.
      if (c == QLatin1Char('\\')) {
        if (atEnd()) return false;
        c = peek();
        ++m_pos;
      }
      if (c.unicode() < 0x20 && c != QLatin1Char('\t')) return false;
      text += c;
    }
    return false;  // no closing quote
  }
  // The name is lowered here, which lets parseValue() catch duplicates that differ in case and
  // lets lookups use lower-case keys.
  bool parameter(QString* name, QString* val) {
    *name = token().toLower();
    skipSpace();
    if (name->isEmpty() || peek() != QLatin1Char('=')) return false;
    ++m_pos;
    skipSpace();
    return value(val);
  }

 private:
  const QString& m_text;
  qsizetype m_pos = 0;
};

// One header value: challenge *( "," challenge ), where a challenge is a
// scheme and then a token68 or comma-separated parameters.
bool parseValue(const QString& value, QList<Challenge>* out) {
  Reader r(value);
  r.skipSeparators();
  while (!r.atEnd()) {
    Challenge c;
    c.scheme = r.token().toLower();
    if (c.scheme.isEmpty()) return false;
    const bool spaced = r.peek() == QLatin1Char(' ') || r.peek() == QLatin1Char('\t');
    r.skipSpace();
    // A scheme may stand alone, followed by a comma or the end; it is then stored without token68
    // or parameters.
    if (!r.atEnd() && r.peek() != QLatin1Char(',')) {
      if (!spaced) return false;
      if (r.atParameter()) {
        for (;;) {
          QString name, val;
          // A repeated parameter makes the whole header value invalid rather than letting one of
          // the two win.
          if (!r.parameter(&name, &val) || c.params.contains(name)) return false;
          c.params.insert(name, val);
          r.skipSpace();
          if (r.atEnd()) break;
          if (r.peek() != QLatin1Char(',')) return false;
          r.skipSeparators();
          // A comma separates parameters as well as challenges. In 'Digest nonce="b", Basic
          // realm="c"' the text after the comma is "Basic" and a space with no "=", so the Digest
          // challenge ends and the outer loop reads Basic as the next scheme.
          if (!r.atParameter()) break;
        }
      } else {
        if (!r.token68(&c.token68)) return false;
        r.skipSpace();
        if (!r.atEnd() && r.peek() != QLatin1Char(',')) return false;
      }
    }
    out->append(c);
    r.skipSeparators();
  }
  return true;
}

std::optional<Algorithm> digestAlgorithm(const QString& name) {
  const QString n = name.toLower();
  // A challenge without an algorithm parameter means MD5, the default of the Digest scheme.
  if (n.isEmpty() || n == QLatin1String("md5")) return Algorithm::Md5;
  if (n == QLatin1String("md5-sess")) return Algorithm::Md5Sess;
  if (n == QLatin1String("sha-256")) return Algorithm::Sha256;
  if (n == QLatin1String("sha-256-sess")) return Algorithm::Sha256Sess;
  return std::nullopt;
}

// Ranks start at 2 because strongest() gives Basic 1 and uses 0 for nothing chosen yet.
int strength(Algorithm a) {
  switch (a) {
    case Algorithm::Md5:
    case Algorithm::Md5Sess:
      return 2;
    case Algorithm::Sha256:
    case Algorithm::Sha256Sess:
      return 3;
  }
  return 0;
}

bool isSess(Algorithm a) { return a == Algorithm::Md5Sess || a == Algorithm::Sha256Sess; }

const char* algorithmName(Algorithm a) {
  switch (a) {
    case Algorithm::Md5:
      return "MD5";
    case Algorithm::Md5Sess:
      return "MD5-sess";
    case Algorithm::Sha256:
      return "SHA-256";
    case Algorithm::Sha256Sess:
      return "SHA-256-sess";
  }
  return "MD5";
}

// A quoted-string of the Authorization header.
QByteArray quoted(const QString& text) {
  QByteArray out = "\"";
  for (const char c : text.toUtf8()) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

QByteArray randomCnonce() {
  QByteArray bytes(16, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  // Sixteen bytes become 32 hex digits, plain ASCII that needs no escaping in the header.
  return bytes.toHex();
}

}  // namespace

QList<Challenge> parseChallenges(const QStringList& headerValues) {
  QList<Challenge> all;
  for (const QString& value : headerValues) {
    QList<Challenge> some;
    // Challenges are gathered in a list of their own, so those read before a fault in the same
    // value are dropped with it.
    if (parseValue(value, &some)) all += some;
  }
  return all;
}

std::optional<Answer> Answer::strongest(const QList<Challenge>& challenges) {
  std::optional<Answer> best;
  int bestStrength = 0;
  for (const Challenge& c : challenges) {
    Answer a;
    int s = 0;
    if (c.scheme == QLatin1String("basic")) {
      s = 1;
      a.m_realm = c.params.value(QStringLiteral("realm"));
    } else if (c.scheme == QLatin1String("digest")) {
      const std::optional<Algorithm> algorithm =
          digestAlgorithm(c.params.value(QStringLiteral("algorithm")));
      const QString nonce = c.params.value(QStringLiteral("nonce"));
      // Digest cannot be computed without a nonce and a realm; the realm may be empty but has to
      // be present.
      if (!algorithm || nonce.isEmpty() || !c.params.contains(QStringLiteral("realm"))) continue;
      // qop absent: the old form without nc and cnonce; present, it must offer "auth".
      bool qopAuth = false;
      if (c.params.contains(QStringLiteral("qop"))) {
        for (const QString& q : c.params.value(QStringLiteral("qop")).split(QLatin1Char(',')))
          qopAuth = qopAuth || q.trimmed().compare(QLatin1String("auth"), Qt::CaseInsensitive) == 0;
        // An offer of "auth-int" alone is passed over, while "auth-int, auth" is accepted.
        if (!qopAuth) continue;
      } else if (isSess(*algorithm)) {
        continue;  // -sess needs a client nonce
      }
      s = strength(*algorithm);
      a.m_basic = false;
      a.m_algorithm = *algorithm;
      a.m_qopAuth = qopAuth;
      a.m_realm = c.params.value(QStringLiteral("realm"));
      a.m_nonce = nonce;
      a.m_opaque = c.params.value(QStringLiteral("opaque"));
      a.m_stale = c.params.value(QStringLiteral("stale"))
                      .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    } else {
      continue;
    }
    // Strictly greater, so among equals the challenge the server listed first stays. With Basic,
    // MD5 and SHA-256 offered, the ranks 1, 2 and 3 make SHA-256 win in whatever order they come.
    if (s > bestStrength) {
      bestStrength = s;
      best = a;
    }
  }
  return best;
}

// Returns lower-case hex rather than raw bytes, because Digest feeds the hex text of one hash into
// the next.
QByteArray Answer::hash(const QByteArray& data) const {
  const bool sha = m_algorithm == Algorithm::Sha256 || m_algorithm == Algorithm::Sha256Sess;
  return QCryptographicHash::hash(data, sha ? QCryptographicHash::Sha256 : QCryptographicHash::Md5)
      .toHex();
}

// Not const, since a Digest answer counts its nonce uses and may set up its session key here. The
// method and uri are hashed into the response, so they must be those of the request that carries
// the header.
QByteArray Answer::authorization(const QByteArray& method, const QByteArray& uri,
                                 const QString& user, const QString& password) {
  if (m_basic) {
    // RFC 7617 leaves the bytes to us without charset="UTF-8"; UTF-8 is what browsers send.
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
  }
  const QByteArray realm = m_realm.toUtf8();
  const QByteArray nonce = m_nonce.toUtf8();
  QByteArray cnonce;
  QByteArray ha1;
  const QByteArray base = hash(user.toUtf8() + ':' + realm + ':' + password.toUtf8());
  if (isSess(m_algorithm)) {
    // The session variants hash the first client nonce into the key, so both are made once and
    // reused while nc goes on counting.
    if (m_sessionCnonce.isEmpty()) {
      m_sessionCnonce = m_cnonceSource ? m_cnonceSource() : randomCnonce();
      m_sessionHa1 = hash(base + ':' + nonce + ':' + m_sessionCnonce);
    }
    cnonce = m_sessionCnonce;
    ha1 = m_sessionHa1;
  } else {
    cnonce = m_cnonceSource ? m_cnonceSource() : randomCnonce();
    ha1 = base;
  }
  // This half binds the response to one method and uri, so a header made for one request does not
  // fit another.
  const QByteArray ha2 = hash(method + ':' + uri);
  QByteArray out = "Digest username=" + quoted(user) + ", realm=" + quoted(m_realm) +
                   ", uri=" + quoted(QString::fromUtf8(uri)) +
                   ", algorithm=" + algorithmName(m_algorithm) + ", nonce=" + quoted(m_nonce);
  QByteArray response;
  if (m_qopAuth) {
    // Counted up before use, as eight hex digits: the first request sends 00000001, the tenth
    // 0000000a. The hashed text and the header must carry the same string.
    const QByteArray nc = QByteArray::number(++m_nc, 16).rightJustified(8, '0');
    response = hash(ha1 + ':' + nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2);
    out += ", nc=" + nc + ", cnonce=" + quoted(QString::fromLatin1(cnonce)) + ", qop=auth";
  } else {
    // The old form has no count or client nonce, so neither is hashed or sent.
    response = hash(ha1 + ':' + nonce + ':' + ha2);
  }
  out += ", response=" + quoted(QString::fromLatin1(response));
  // The server's opaque value goes back as it was received.
  if (!m_opaque.isEmpty()) out += ", opaque=" + quoted(m_opaque);
  return out;
}

// The host is lowered because host names ignore case; the user name is kept as it is. An empty
// user still leaves the "@", so the keys keep one shape.
QString AnswerCache::key(bool tls, const QString& user, const QString& host, quint16 port) {
  return (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + user + QLatin1Char('@') +
         host.toLower() + QLatin1Char(':') + QString::number(port);
}

// Hands out a copy. Calling authorization() on it would not advance the stored count, so requests
// should go through authorize().
std::optional<AnswerCache::Entry> AnswerCache::entry(const QString& key) const {
  const QMutexLocker lock(&m_lock);
  const auto it = m_answers.constFind(key);
  return it == m_answers.constEnd() ? std::nullopt : std::optional<Entry>(it.value());
}

// Replaces what the key held. The answer's nonce count comes along, so one that has already served
// a request goes on from there.
void AnswerCache::store(const QString& key, const Answer& answer, const QString& user) {
  const QMutexLocker lock(&m_lock);
  m_answers.insert(key, {answer, user});
}

void AnswerCache::setUser(const QString& key, const QString& user) {
  const QMutexLocker lock(&m_lock);
  const auto it = m_answers.find(key);
  // Changes the name alone and does nothing when the key has no entry.
  if (it != m_answers.end()) it->user = user;
}

QByteArray AnswerCache::authorize(
    const QString& key, const QByteArray& method, const QByteArray& uri,
    const std::function<std::optional<QString>(const QString&)>& passwordFor, QString* user) {
  // Held to the end, so two threads never send the same nc for one nonce. passwordFor runs under
  // this lock, and since the mutex is not recursive it must not call back into the cache.
  const QMutexLocker lock(&m_lock);
  const auto it = m_answers.find(key);
  if (it == m_answers.end()) return {};
  // Set before the password lookup, so the caller learns whose password is missing. Without an
  // entry *user is left untouched.
  if (user) *user = it->user;
  const std::optional<QString> password = passwordFor(it->user);
  if (!password) return {};
  // Works on the entry in the map, not on a copy, so the raised count is kept for the next
  // request.
  return it->answer.authorization(method, uri, it->user, *password);
}

void AnswerCache::forget(const QString& key) {
  const QMutexLocker lock(&m_lock);
  m_answers.remove(key);
}

void AnswerCache::clear() {
  const QMutexLocker lock(&m_lock);
  m_answers.clear();
}

AnswerCache& AnswerCache::instance() {
  // Built on the first call; C++ makes that initialisation safe when several threads arrive at
  // once.
  static AnswerCache cache;
  return cache;
}

}  // namespace httpauth
