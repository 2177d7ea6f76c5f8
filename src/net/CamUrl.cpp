#include "net/CamUrl.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include "common/UserInfo.h"

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");
const QString kRtsp = QStringLiteral("rtsp://");
const QString kRtsps = QStringLiteral("rtsps://");

bool startsWithCi(const QString& text, const QString& prefix) {
  return text.startsWith(prefix, Qt::CaseInsensitive);
}

}  // namespace

namespace {

struct SchemeInfo {
  const QString* written;  // how the scheme is written in events
  const char* port;        // its default port
};

SchemeInfo infoOf(CamUrl::Scheme scheme) {
  switch (scheme) {
    case CamUrl::Scheme::Http:
      return {&kHttp, "80"};
    case CamUrl::Scheme::Https:
      return {&kHttps, "443"};
    case CamUrl::Scheme::Rtsp:
      return {&kRtsp, "554"};
    case CamUrl::Scheme::Rtsps:
      return {&kRtsps, "322"};
  }
  return {&kHttp, "80"};
}

}  // namespace

// Plain http is the one scheme history addresses leave out.
QString CamUrl::schemePrefix() const {
  return scheme == Scheme::Http ? QString() : *infoOf(scheme).written;
}

QString CamUrl::historyAddress() const { return schemePrefix() + userPrefix + host + path; }

QString CamUrl::eventAddress() const {
  const SchemeInfo info = infoOf(scheme);
  const bool standard = port() == QLatin1String(info.port).toUShort();
  // The port as written after the host, so a host that keeps its own ":" reads the same.
  const QString portPart = standard ? QString() : hostPart.mid(userPrefix.size() + host.size());
  return *info.written + userPrefix + host + portPart + path;
}

QString CamUrl::toField() const {
  // The password goes in front of the closing "@": "bob@" with the password "a:b" becomes
  // "bob:a%3Ab@". parse() sets hasPassword only together with userPrefix, so there is an "@" to
  // insert before.
  QString login = userPrefix;
  // Encoded whole, so no ":", "@" or "/" in it ends the user information early.
  if (hasPassword)
    login.insert(login.size() - 1,
                 QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(password)));
  QString field = *infoOf(scheme).written + login + hostPart.mid(userPrefix.size()) + path;
  if (!extraHeader.isEmpty()) field += QChar(1) + extraHeader;
  return field;
}

quint16 CamUrl::port() const {
  bool ok = false;
  // The result 0 covers empty text, letters and numbers out of range, such as 70000, which would
  // not fit into 16 bits.
  const int value = portText.trimmed().toInt(&ok);
  return ok && value >= 1 && value <= 65535 ? quint16(value) : 0;
}

CamUrl CamUrl::parse(const QString& urlField) {
  CamUrl a;
  QString address = urlField;
  // Cut off first, so that a "/", ":" or "@" in the header is not taken for a part of the address.
  const qsizetype mark = address.indexOf(QChar(1));
  if (mark >= 0) {
    a.extraHeader = address.mid(mark + 1);
    address.truncate(mark);
  }
  if (camurl::isHttps(address)) {
    a.scheme = Scheme::Https;
    address.remove(0, kHttps.size());
  } else if (startsWithCi(address, kHttp)) {
    address.remove(0, kHttp.size());
  } else if (startsWithCi(address, kRtsp)) {
    a.scheme = Scheme::Rtsp;
    address.remove(0, kRtsp.size());
  } else if (startsWithCi(address, kRtsps)) {
    a.scheme = Scheme::Rtsps;
    address.remove(0, kRtsps.size());
  }
  a.tls = a.scheme == Scheme::Https || a.scheme == Scheme::Rtsps;
  const userinfo::Parts login = userinfo::split(address);
  if (login.hasUser) {
    address = login.bare;
    a.userPrefix = login.userText + QLatin1Char('@');
    a.user = login.user;
    a.password = login.password;
    a.hasPassword = login.hasPassword;
  }
  const qsizetype slash = address.indexOf(QLatin1Char('/'));
  a.hostPart = slash < 0 ? address : address.left(slash);
  if (slash >= 0) a.path = address.mid(slash);

  userinfo::splitHostPort(a.hostPart, &a.host, &a.portText);
  // Only a missing port gets the default. In "cam:" the port is there but empty; it stays empty
  // and makes port() return 0.
  if (a.portText.isEmpty() && !a.hostPart.endsWith(QLatin1Char(':')))
    a.portText = QLatin1String(infoOf(a.scheme).port);
  // The user joins hostPart only now, after the port has been split off. eventAddress() and
  // toField() rely on it when they skip userPrefix.size() characters.
  a.hostPart.prepend(a.userPrefix);
  return a;
}

namespace camurl {

QString normalizeUrl(const QString& value) {
  return startsWithCi(value, kHttp) ? value.mid(kHttp.size()) : value;
}

bool isHttps(const QString& text) { return startsWithCi(text, kHttps); }

QString withScheme(const QString& address) {
  if (isHttps(address) || startsWithCi(address, kHttp)) return address;
  return kHttp + address;
}

namespace {

// Any other scheme: a name of letters, digits, "+", "-" or "." before the
// first ":" that comes before any "/", "?" or "#".
bool hasOtherScheme(const QString& ref) {
  // The first character that cannot be in a scheme name decides: "a/b:c" stops at "/" and is
  // relative, while "ftp:x" gets as far as the ":".
  for (const QChar c : ref) {
    if (c == QLatin1Char(':')) return true;
    if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
          c == QLatin1Char('.')))
      return false;
  }
  return false;
}

// A reference without "/" in front, against the current path and query.
QString relativePath(const QString& ref, const QString& currentPath) {
  // From "/a/b.jpg?x=1", "c.jpg" gives "/a/c.jpg" and "?y=2" gives "/a/b.jpg?y=2"; an empty
  // reference means the same address, query included. The query is cut first, so a "/" inside it
  // does not count as a folder.
  const QString base = currentPath.left(currentPath.indexOf(QLatin1Char('?')) < 0
                                            ? currentPath.size()
                                            : currentPath.indexOf(QLatin1Char('?')));
  if (ref.isEmpty()) return currentPath;
  if (ref.startsWith(QLatin1Char('?'))) return base + ref;
  return base.left(base.lastIndexOf(QLatin1Char('/')) + 1) + ref;
}

}  // namespace

QString resolveLocation(const QString& location, const CamUrl& current) {
  QString ref = location.trimmed();
  const qsizetype hash = ref.indexOf(QLatin1Char('#'));
  if (hash >= 0) ref.truncate(hash);  // fragments are not sent

  QString prefix = current.schemePrefix();
  QString authority = current.hostPart;
  QString path;
  if (isHttps(ref) || startsWithCi(ref, kHttp)) {
    prefix = isHttps(ref) ? kHttps : QString();
    ref = ref.mid(isHttps(ref) ? kHttps.size() : kHttp.size());
    ref.prepend(QLatin1String("//"));
  } else if (hasOtherScheme(ref)) {
    return {};
  }
  if (ref.startsWith(QLatin1String("//"))) {
    // The search starts behind the "//". In "//cam?x" no path is written, so it becomes "/?x".
    const qsizetype end = ref.indexOf(QRegularExpression(QStringLiteral("[/?]")), 2);
    authority = ref.mid(2, end < 0 ? -1 : end - 2);
    path = end < 0 ? QStringLiteral("/") : ref.mid(end);
    if (path.startsWith(QLatin1Char('?'))) path.prepend(QLatin1Char('/'));
  } else if (ref.startsWith(QLatin1Char('/'))) {
    path = ref;
  } else {
    path = relativePath(ref, current.path);
  }
  const QString field = prefix + authority + removeDotSegments(path);
  return CamUrl::parse(field).host.isEmpty() ? QString() : field;
}

QString removeDotSegments(const QString& path) {
  const qsizetype q = path.indexOf(QLatin1Char('?'));
  const QString query = q < 0 ? QString() : path.mid(q);
  QStringList out;
  const QStringList segments = (q < 0 ? path : path.left(q)).split(QLatin1Char('/'));
  // segments[0] is the empty text before the leading "/".
  for (qsizetype i = 1; i < segments.size(); ++i) {
    const QString& s = segments.at(i);
    const bool last = i + 1 == segments.size();
    if (s == QLatin1String(".") || s == QLatin1String("..")) {
      // A ".." above the root is dropped without effect; "/a/b/../c.jpg" gives "/a/c.jpg".
      if (s == QLatin1String("..") && !out.isEmpty()) out.removeLast();
      if (last) out << QString();  // "a/.." ends in a folder
    } else {
      out << s;
    }
  }
  return QLatin1Char('/') + out.join(QLatin1Char('/')) + query;
}

QString imageExtension(const QString& path) {
  // Only the last three characters count, with no dot needed: "/shot.JPG" gives "JPG", and
  // "/x.jpeg" ends in "peg" and falls back to "jpg".
  QString last = path.right(3);
  for (const char* known : {"bmp", "gif", "jpg"}) {
    if (last.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) return last;
  }
  return QStringLiteral("jpg");
}

}  // namespace camurl
