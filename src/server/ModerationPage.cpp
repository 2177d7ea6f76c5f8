/*
 * Builds the moderation pages as HTML strings and holds the rules for paging and for matching an
 * address prefix. Each page is head, a body and kTail, which closes what head opened. Text that
 * comes from cams, senders or messages goes through escape before it enters the markup. shown and
 * pendingPage clamp the page number in the same way, so a caller can use shown to learn which cams
 * a page will list. Nothing here keeps state or touches the store.
 */
#include "server/ModerationPage.h"

#include <QDateTime>

#include "server/BrowsePage.h"
#include "server/Thumbnail.h"

namespace moderationpage {
namespace {

using browsepage::escape;

const char kStyle[] =
    "body{font-family:sans-serif;margin:0;background:#f4f4f4;color:#222}"
    "header{background:#5a2d2d;color:#fff;padding:.8em 1.2em}header h1{margin:0;font-size:1.4em}"
    "nav a{color:#fff;margin-right:.9em}main{padding:1em 1.2em;max-width:70em}"
    "table{border-collapse:collapse;width:100%;background:#fff}"
    "td,th{padding:.35em .5em;border-bottom:1px solid #ddd;text-align:left;vertical-align:top}"
    "img.thumb{max-width:160px}.url{font-family:monospace;word-break:break-all}form.inline{display:"
    "inline;margin:0}"
    "#message{background:#ffe;border:1px solid #cc9;padding:.4em .7em}"
    "fieldset{margin:1em 0;background:#fff}";

// Leaves main, body and html open, so whatever is appended must end with kTail.
QString head(const QString& title) {
  return QStringLiteral(
             "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<title>%1</title><style>%2</style></head><body><header><h1>%1</h1>"
             "<nav><a href=\"/\">Pending</a><a href=\"/refused\">Refused</a></nav></header><main>")
      .arg(escape(title), QLatin1String(kStyle));
}

const char kTail[] = "</main></body></html>\n";

// Every POST form needs this field: OperatorDesk::change refuses a form whose value differs from
// the session's.
QString csrfField(const QString& csrf) {
  return QStringLiteral("<input type=\"hidden\" name=\"csrf\" value=\"%1\">").arg(escape(csrf));
}

// Seconds since the epoch, shown in UTC whatever the server's time zone.
QString when(qint64 seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
      .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString withoutScheme(const QString& url) {
  return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ? url.mid(7) : url;
}

}  // namespace

bool matchesPrefix(const QString& url, const QString& prefix) {
  const QString u = withoutScheme(url);
  const QString p = withoutScheme(prefix);
  if (p.isEmpty()) return false;
  // The host is compared without case, the path as it stands.
  const qsizetype slash = p.indexOf(QLatin1Char('/'));
  if (slash < 0) return u.startsWith(p, Qt::CaseInsensitive);
  // For the prefix "Host.org/live" slash is 8: "host.org" equals "Host.org" without case, then
  // "/live/1" has to start with "/live". A longer host such as "host.org.example" fails, as the
  // character at 8 is not a slash.
  return u.left(slash).compare(p.left(slash), Qt::CaseInsensitive) == 0 &&
         u.mid(slash).startsWith(p.mid(slash));
}

namespace {

// Rounds up: 50 cams give 1 page, 51 give 2. No cams still give 1, which keeps the upper bound of
// the clamps at 0 rather than -1.
int pageCount(qsizetype cams) { return qMax(1, int((cams + kPageSize - 1) / kPageSize)); }

}  // namespace

QList<PendingCam> shown(const QList<PendingCam>& pending, int page) {
  // With 120 cams there are 3 pages, so page 9 becomes 2 and yields the last 20, and page -1
  // becomes 0.
  const int p = qBound(0, page, pageCount(pending.size()) - 1);
  return pending.mid(qsizetype(p) * kPageSize, kPageSize);
}

QString pendingPage(const View& view) {
  const int pages = pageCount(view.pending.size());
  // The same clamp as in shown, so the page number, the links and the forms agree with the rows
  // listed.
  const int page = qBound(0, view.page, pages - 1);
  QString html = head(QStringLiteral("Ovisto moderation"));
  if (!view.message.isEmpty())
    html += QStringLiteral("<p id=\"message\">%1</p>").arg(escape(view.message));
  html += QStringLiteral("<h2 id=\"heading\">Pending cams: %1</h2>").arg(view.pending.size());
  if (view.pending.isEmpty())
    html += QStringLiteral("<p id=\"none\">Nothing waits for review.</p>");
  html += QStringLiteral(
      "<table id=\"pending\"><thead><tr><th></th><th>Name</th><th>Category</th><th>Address</th>"
      "<th>Sender</th><th>Sent</th><th></th></tr></thead><tbody>");
  for (const PendingCam& p : shown(view.pending, page)) {
    const QString id = QString::number(p.id);
    const QString thumb = thumbnail::idOf(p.cam.url);
    html += QStringLiteral("<tr id=\"cam-%1\" data-id=\"%1\"><td>").arg(id);
    // The caller fills view.thumbnails with ids made by the same idOf; a cam without a picture
    // gets an empty cell instead of a broken image.
    if (view.thumbnails.contains(thumb))
      html += QStringLiteral("<img class=\"thumb\" src=\"/thumb/%1.jpg\" alt=\"\">").arg(thumb);
    // All values go into one arg call, which fills the places in a single pass. With chained calls
    // a cam named "%4" would have its name replaced by a later value.
    html += QStringLiteral(
                "</td><td class=\"name\">%1</td><td>%2</td>"
                "<td class=\"url\">%3</td><td class=\"sender\">%4</td><td>%5</td><td>")
                .arg(escape(p.cam.name), escape(p.cam.category), escape(p.cam.url),
                     escape(p.address), when(p.submittedAt));
    // Gives each row two forms with button ids such as approve-17 and reject-17. The page number
    // travels along so that the redirect after the change leads back to the same page.
    for (const char* action : {"approve", "reject"})
      html += QStringLiteral(
                  "<form class=\"inline\" method=\"post\" action=\"/%1\">%2"
                  "<input type=\"hidden\" name=\"id\" value=\"%3\">"
                  "<input type=\"hidden\" name=\"page\" value=\"%4\">"
                  "<button type=\"submit\" id=\"%1-%3\">%5</button></form> ")
                  .arg(QLatin1String(action), csrfField(view.csrf), id, QString::number(page),
                       QLatin1String(action[0] == 'a' ? "Approve" : "Reject"));
    html += QStringLiteral("</td></tr>");
  }
  html += QStringLiteral("</tbody></table><p id=\"paging\">");
  if (page > 0)
    html += QStringLiteral("<a id=\"previous\" href=\"/?page=%1\">Previous</a> ").arg(page - 1);
  html += QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages);
  // page counts from 0 and pages from 1, so on the last page page + 1 equals pages and no link is
  // made.
  if (page + 1 < pages)
    html += QStringLiteral(" <a id=\"next\" href=\"/?page=%1\">Next</a>").arg(page + 1);
  html += QStringLiteral("</p>");
  // %1 stands twice and arg replaces both, so each form carries the token. These forms send no
  // page number, so the operator lands on the first page afterwards.
  html += QStringLiteral(
              "<fieldset><legend>Reject every pending cam</legend>"
              "<form method=\"post\" action=\"/reject-sender\">%1"
              "<label>sent from <input name=\"sender\" id=\"sender\" required></label> "
              "<button type=\"submit\" id=\"reject-sender\">Reject</button></form>"
              "<form method=\"post\" action=\"/reject-prefix\">%1"
              "<label>whose address starts with <input name=\"prefix\" id=\"prefix\" "
              "required></label> <button type=\"submit\" id=\"reject-prefix\">Reject</button>"
              "</form></fieldset>")
              .arg(csrfField(view.csrf));
  return html + QLatin1String(kTail);
}

QString refusedPage(const QList<RefusedCam>& refused, const QString&) {
  QString html = head(QStringLiteral("Ovisto moderation: refused"));
  html += QStringLiteral("<h2 id=\"heading\">Refused by the picture check: %1</h2>")
              .arg(refused.size());
  html += QStringLiteral(
      "<table id=\"refused\"><thead><tr><th>Name</th><th>Address</th><th>Sender</th>"
      "<th>Sent</th><th>Reason</th></tr></thead><tbody>");
  // The newest first: that is what an operator looks for.
  for (qsizetype i = refused.size() - 1; i >= 0; --i) {
    const RefusedCam& r = refused[i];
    html += QStringLiteral(
                "<tr><td class=\"name\">%1</td><td class=\"url\">%2</td><td>%3</td><td>%4</td>"
                "<td class=\"reason\">%5</td></tr>")
                .arg(escape(r.cam.cam.name), escape(r.cam.cam.url), escape(r.cam.address),
                     when(r.cam.submittedAt), escape(r.reason));
  }
  return html + QStringLiteral("</tbody></table>") + QLatin1String(kTail);
}

// Takes plain text, not HTML: both title and text are escaped.
QString notice(const QString& title, const QString& text) {
  return head(title) + QStringLiteral("<p id=\"message\">%1</p>").arg(escape(text)) +
         QLatin1String(kTail);
}

}  // namespace moderationpage
