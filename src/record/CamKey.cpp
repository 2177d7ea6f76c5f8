#include "record/CamKey.h"

#include <QCryptographicHash>
#include <QUrl>

namespace camkey {

namespace {

constexpr int kMaxReadable = 40;

bool fileSafe(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'-' || c == u'_' || c == u'.';
}

// The address without the extra header line and without user name or
// password, so that changing a password keeps the folder and the hash says
// nothing about it.
QString addressWithoutLogin(const QString& urlField) {
  QString address = urlField.section(QChar(1), 0, 0).trimmed();
  QString withScheme =
      address.contains(QStringLiteral("://")) ? address : QStringLiteral("http://") + address;
  QUrl url(withScheme);
  if (!url.isValid()) return address;
  url.setUserInfo(QString());
  return url.toString(QUrl::FullyEncoded);
}

}  // namespace

QString readable(const QString& name) {
  QString out;
  bool inRun = false;
  for (QChar c : name) {
    if (fileSafe(c)) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      out += u'_';
      inRun = true;
    }
  }
  // A leading dot would hide the folder.
  while (out.startsWith(u'.')) out.remove(0, 1);
  out = out.left(kMaxReadable);
  while (out.endsWith(u'_') && out.size() > 1) out.chop(1);
  if (out.isEmpty() || out == QStringLiteral("_")) out = QStringLiteral("cam");
  return out;
}

QString make(const QString& name, const QString& urlField) {
  const QByteArray digest =
      QCryptographicHash::hash(addressWithoutLogin(urlField).toUtf8(), QCryptographicHash::Sha256);
  return readable(name) + u'-' + QString::fromLatin1(digest.left(4).toHex());
}

}  // namespace camkey
