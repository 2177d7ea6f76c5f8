#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Requests to the online cam directory and the parsing of its replies. The
// host comes from buildinfo::directoryHost().
namespace directory {

// The nine categories the directory knows, in menu order.
QStringList categories();

QString categoryQuery(const QString& category);
QString newestQuery();
// The search text is percent-encoded, so no text can cut the query or add
// request lines.
QString searchQuery(const QString& text);
// Submission of a cam; each part goes through UrlEncode.
QString submissionQuery(const QString& name, const QString& url, const QString& category);

// Space to "+", "&" to "%26", "=" to "%3D"; "%", "#" and control characters are
// percent-encoded too so the text cannot break the request line. Everything
// else passes as it is.
QString UrlEncode(const QString& text);

struct Record {
  QString category;
  QString name;
  QString url;  // a URL field: the address, maybe char 1 and an extra header

  bool operator==(const Record&) const = default;
};

struct Reply {
  bool noCams = false;  // the directory's no-result marker was found
  QList<Record> records;
};

// The whole HTTP reply as text (one character per byte). The body follows the
// first blank line; a reply without one has no body.
Reply parseReply(const QString& reply);

// The status-line text for the directory's answer to a submission: taken
// (status 200) says so; otherwise the first line of the server's reason, or
// that no answer came.
QString submissionStatus(const QString& reply);

}  // namespace directory
