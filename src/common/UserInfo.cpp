/*
 * Finds the user information in a URL field and takes it apart, removes it, replaces it or turns
 * it into a password key. Everything that reads a field rests on authorityOf(), which fixes where
 * the host part begins and ends; the other functions cut the text at its positions. Keys hold the
 * decoded user name, which is encoded again whenever it goes back into a text.
 */
#include "common/UserInfo.h"

#include <QUrl>

namespace userinfo {

namespace {

struct Authority {
  qsizetype start = 0;  // after any scheme
  qsizetype end = 0;    // the first "/" or character 1, or the end
  qsizetype at = -1;    // the last "@" between them
};

Authority authorityOf(const QString& field) {
  Authority a;
  for (const char* scheme : {"http://", "https://"}) {
    if (field.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
      a.start = qsizetype(qstrlen(scheme));
      break;
    }
  }
  a.end = field.size();
  for (qsizetype i = a.start; i < field.size(); ++i) {
    if (field[i] == QLatin1Char('/') || field[i] == QChar(1)) {
      a.end = i;
      break;
    }
  }
  // An empty authority holds no user (and a search from -1 would start at the end).
  a.at = a.end > a.start ? field.lastIndexOf(QLatin1Char('@'), a.end - 1) : -1;
  if (a.at < a.start) a.at = -1;
  return a;
}

QString decode(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

// Percent-encodes what would end the user information early.
QString encodeUser(const QString& user) {
  // ":", "@", "/" and "%" are not in the exempt list, so "a@b" becomes "a%40b" and decodes back to
  // the same name.
  return QString::fromLatin1(QUrl::toPercentEncoding(user, "!$&'()*+,;=-._~"));
}

}  // namespace

Parts split(const QString& urlField) {
  Parts p;
  const Authority a = authorityOf(urlField);
  if (a.at < 0) {
    p.bare = urlField;
    return p;
  }
  const QString info = urlField.mid(a.start, a.at - a.start);
  // The first colon divides the two, so a password may hold further colons: "bob:a:b" gives user
  // "bob" and password "a:b".
  const qsizetype colon = info.indexOf(QLatin1Char(':'));
  p.hasUser = true;
  p.userText = colon < 0 ? info : info.left(colon);
  p.user = decode(p.userText);
  p.hasPassword = colon >= 0;
  if (p.hasPassword) p.password = decode(info.mid(colon + 1));
  p.bare = urlField.left(a.start) + urlField.mid(a.at + 1);
  return p;
}

QString redact(const QString& urlField) {
  const Authority a = authorityOf(urlField);
  if (a.at < 0) return urlField;
  const qsizetype colon = urlField.indexOf(QLatin1Char(':'), a.start);
  // A first colon behind the "@" belongs to the port, as in "bob@cam:81", so there is no password
  // to cut.
  if (colon < 0 || colon > a.at) return urlField;
  return urlField.left(colon) + urlField.mid(a.at);
}

QString withUser(const QString& urlField, const QString& user) {
  // Starting from the bare field keeps an old user or password from surviving beside the new one.
  const Parts p = split(urlField);
  if (user.isEmpty()) return p.bare;
  const qsizetype start = authorityOf(p.bare).start;
  return p.bare.left(start) + encodeUser(user) + QLatin1Char('@') + p.bare.mid(start);
}

QString Key::id() const {
  return (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + encodeUser(user) +
         QLatin1Char('@') + host + QLatin1Char(':') + QString::number(port);
}

void splitHostPort(const QString& hostPart, QString* host, QString* portText) {
  qsizetype colon = -1;
  // Colons inside the brackets are passed over: "[::1]:81" gives "[::1]" and "81", with the
  // brackets kept.
  if (hostPart.startsWith(QLatin1Char('['))) {
    const qsizetype close = hostPart.indexOf(QLatin1Char(']'));
    if (close >= 0 && close + 1 < hostPart.size() && hostPart[close + 1] == QLatin1Char(':'))
      colon = close + 1;
  } else {
    colon = hostPart.indexOf(QLatin1Char(':'));
  }
  *host = colon < 0 ? hostPart : hostPart.left(colon);
  *portText = colon < 0 ? QString() : hostPart.mid(colon + 1);
}

std::optional<Key> keyOf(const QString& urlField) {
  const Parts p = split(urlField);
  if (p.user.isEmpty()) return std::nullopt;
  Key k;
  k.user = p.user;
  k.tls = p.bare.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
  const Authority a = authorityOf(p.bare);
  QString portText;
  splitHostPort(p.bare.mid(a.start, a.end - a.start), &k.host, &portText);
  k.host = k.host.toLower();
  bool ok = false;
  const int port = portText.trimmed().toInt(&ok);
  k.port = ok && port >= 1 && port <= 65535 ? quint16(port) : quint16(k.tls ? 443 : 80);
  return k;
}

}  // namespace userinfo
