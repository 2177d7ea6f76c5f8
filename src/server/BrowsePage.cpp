/*
 * Builds the directory's web page as one complete HTTP reply: a header with category links, a
 * search form, and a list of the cams in the view. render() appends the markup to a single string,
 * turns it into a reply, then adds security headers. Text from the view or a cam passes through
 * escape() on its way in, and a cam's address first through shownAddress() and link(), which
 * decide what is shown and whether it can be clicked.
 */
#include "server/BrowsePage.h"

#include <QUrl>

#include "net/DirectoryProtocol.h"
#include "server/Reply.h"
#include "server/Thumbnail.h"

namespace browsepage {
namespace {

// Sent inside the page, because the policy render() sets admits no outside style sheet. Read as
// Latin-1, so keep it ASCII.
const char kStyle[] =
    "body{font-family:sans-serif;margin:0;background:#f4f4f4;color:#222}"
    "header{background:#25476a;color:#fff;padding:.8em 1.2em}"
    "header h1{margin:0;font-size:1.4em}"
    "nav{margin:.6em 0 0}nav a{color:#fff;margin-right:.9em}"
    "main{padding:1em 1.2em;max-width:60em}"
    "form{margin:0 0 1em}input[type=search]{width:20em;padding:.3em}"
    "ol{list-style:none;padding:0}li{background:#fff;margin:0 0 .4em;padding:.5em .7em;"
    "border-radius:4px}.name{font-weight:bold}.cat{color:#666;margin-left:.6em}"
    "img.thumb{float:left;margin:0 .7em 0 0;max-width:160px}li{overflow:hidden}"
    ".address{display:block;font-family:monospace;word-break:break-all;color:#25476a}";

// The address the viewer holds, as a link a browser can follow: without a
// scheme it is http. The extra header after character 1 is not shown.
QString shownAddress(const QString& urlField) {
  const qsizetype extra = urlField.indexOf(QChar(1));
  return extra < 0 ? urlField : urlField.left(extra);
}

QString link(const QString& address) {
  const QString full =
      address.contains(QLatin1String("://")) ? address : QLatin1String("http://") + address;
  const QUrl url(full);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return QString();
  return QString::fromLatin1(url.toEncoded());
}

}  // namespace

// Fits element text and quoted attributes alike. One pass over the input, so the & of an entity
// just written is not escaped again.
QString escape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&':
        out += QLatin1String("&amp;");
        break;
      case '<':
        out += QLatin1String("&lt;");
        break;
      case '>':
        out += QLatin1String("&gt;");
        break;
      case '"':
        out += QLatin1String("&quot;");
        break;
      case '\'':
        out += QLatin1String("&#39;");
        break;
      default:
        // Control characters, tab and line breaks included, become the replacement character.
        out += c.unicode() < 0x20 ? QChar(0xFFFD) : c;
    }
  }
  return out;
}

QByteArray render(const View& view) {
  QString html = QStringLiteral(
                     "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                     "<title>Ovisto cam directory</title><style>") +
                 QLatin1String(kStyle) +
                 QStringLiteral(
                     "</style></head><body><header><h1><a href=\"/\" style=\"color:#fff\">"
                     "Ovisto cam directory</a></h1><nav id=\"categories\">");
  // Both values go into one arg() call: chained calls would take the %20 of an encoded space for a
  // place marker.
  for (const QString& category : directory::categories())
    html += QStringLiteral("<a href=\"/?cat=%1\">%2</a>")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(category)), escape(category));
  html += QStringLiteral(
              "</nav></header><main><form action=\"/\" method=\"get\" role=\"search\">"
              "<input type=\"search\" id=\"search\" name=\"q\" value=\"%1\" "
              "placeholder=\"Search cams\" aria-label=\"Search cams\"> "
              "<button type=\"submit\" id=\"go\">Search</button></form><h2 id=\"heading\">%2</h2>")
              .arg(escape(view.search), escape(view.heading));
  if (view.cams.isEmpty()) html += QStringLiteral("<p id=\"none\">No cams found.</p>");
  html += QStringLiteral("<ol id=\"cams\">");
  for (const CamRecord& cam : view.cams) {
    const QString address = shownAddress(cam.url);
    const QString href = link(address);
    html += QStringLiteral("<li>");
    // The id comes from the whole URL field, including the extra header that shownAddress() cuts
    // off.
    if (const QString id = thumbnail::idOf(cam.url); view.thumbnails.contains(id))
      html += QStringLiteral("<img class=\"thumb\" src=\"/thumb/%1.jpg\" alt=\"\">").arg(id);
    html += QStringLiteral("<span class=\"name\">%1</span><span class=\"cat\">%2</span>")
                .arg(escape(cam.name), escape(cam.category));
    // The encoded link is still escaped, since a query's & must be written as &amp; in an
    // attribute.
    html +=
        href.isEmpty()
            ? QStringLiteral("<span class=\"address\">%1</span>").arg(escape(address))
            : QStringLiteral("<a class=\"address\" rel=\"nofollow noopener\" href=\"%1\">%2</a>")
                  .arg(escape(href), escape(address));
    html += QStringLiteral("</li>");
  }
  html += QStringLiteral("</ol></main></body></html>\n");
  // The headers go in right after the status line. The policy must keep matching the markup above:
  // inline styles, thumbnails and the search form from this server.
  QByteArray out = reply::http(200, html.toUtf8(), "text/html; charset=utf-8");
  // Nothing on the page runs or comes from elsewhere.
  out.insert(
      out.indexOf("\r\n") + 2,
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; "
      "form-action 'self'; frame-ancestors 'none'\r\nX-Content-Type-Options: nosniff\r\n");
  return out;
}

}  // namespace browsepage
