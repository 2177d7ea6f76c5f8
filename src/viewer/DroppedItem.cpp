/*
 * Sorts a drop into a file, a web address or nothing. classify() takes the first URL or else the
 * text, and webAddress() decides for both whether it can serve as an address.
 */
#include "viewer/DroppedItem.h"

#include <QRegularExpression>

namespace {

// Web pictures and RTSP streams alike.
bool hasCamScheme(const QString& text) {
  for (const char* scheme : {"http://", "https://", "rtsp://", "rtsps://"})
    if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace

QString DroppedItem::webAddress(const QString& text) {
  const QString t = text.trimmed();
  // White space left after trimming means prose, not an address.
  if (t.isEmpty() || t.contains(QRegularExpression(QStringLiteral("[\\s\\x00-\\x1f\\x7f]"))))
    return {};
  if (hasCamScheme(t)) {
    const QUrl url(t, QUrl::StrictMode);
    // Returns the trimmed text itself, not QUrl's rewritten form.
    return url.isValid() && !url.host().isEmpty() ? t : QString();
  }
  // Without a scheme only a dotted host name with an optional port, then a path.
  static const QRegularExpression bare(
      QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+(:[0-9]{1,5})?(/.*)?$"));
  // "host.example:8080/a.jpg" passes; a single word such as "picture" has no dot and fails.
  return bare.match(t).hasMatch() ? t : QString();
}

DroppedItem DroppedItem::classify(const QList<QUrl>& urls, const QString& text) {
  if (!urls.isEmpty()) {
    const QUrl& url = urls.first();
    if (url.isLocalFile()) return {Kind::File, url.toLocalFile()};
    const QString field = webAddress(url.toString());
    if (!field.isEmpty()) return {Kind::WebAddress, field};
    // An unusable first URL ends the matter; the text is not tried.
    return {};
  }
  const QString field = webAddress(text);
  if (!field.isEmpty()) return {Kind::WebAddress, field};
  return {};
}
