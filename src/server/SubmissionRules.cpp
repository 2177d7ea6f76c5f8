#include "server/SubmissionRules.h"

#include <QUrl>

#include "net/DirectoryProtocol.h"

namespace submissionrules {
namespace {

// Byte 255 and line ends would break the reply and list formats, "</html>"
// ends the client's read early, and char 1 would smuggle an extra header line
// into every viewer's request; no control character belongs in a field.
QString fieldRefusal(const char* what, const QString& text, int limit) {
  const QString label = QLatin1String(what);
  if (text.isEmpty()) return label + QLatin1String(" is empty");
  if (text.size() > limit)
    return label + QStringLiteral(" is longer than %1 characters").arg(limit);
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0xFF)
      return label + QLatin1String(" holds a character that is not allowed");
  if (text.contains(QLatin1String("</html>"), Qt::CaseInsensitive))
    return label + QLatin1String(" holds \"</html>\"");
  return QString();
}

}  // namespace

QString refusal(const CamRecord& cam) {
  for (const QString& r :
       {fieldRefusal("name", cam.name, kMaxField), fieldRefusal("URL", cam.url, kMaxUrl),
        fieldRefusal("category", cam.category, kMaxField)})
    if (!r.isEmpty()) return r;
  if (!directory::categories().contains(cam.category)) return QStringLiteral("unknown category");
  // Cam lists hold addresses without "http://"; such an address is http.
  const bool schemeLess = !cam.url.contains(QLatin1String("://"));
  const QUrl url(schemeLess ? QLatin1String("http://") + cam.url : cam.url);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.host().isEmpty())
    return QStringLiteral("the URL is not an http or https address");
  return QString();
}

}  // namespace submissionrules
