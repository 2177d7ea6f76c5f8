#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include "server/CamRecord.h"

// The operator's page: the pending cams a page at a time with approve and
// reject, bulk rejects by sender and by address prefix, and the refused
// list. Plain HTML and CSS, every change a POST form carrying the session's
// CSRF token.
namespace moderationpage {

// Pending cams shown on one page.
inline constexpr int kPageSize = 50;

struct View {
  QList<PendingCam> pending;  // every pending cam, oldest first
  int page = 0;               // from 0
  QString csrf;
  QString message;           // what the last change did; empty for none
  QSet<QString> thumbnails;  // the ids of the cams that have one
};

// The pending cams page shows, by its page number (clamped).
QList<PendingCam> shown(const QList<PendingCam>& pending, int page);

QString pendingPage(const View& view);
QString refusedPage(const QList<RefusedCam>& refused, const QString& csrf);
// A page that only says one thing (a refusal, a missing session).
QString notice(const QString& title, const QString& text);

// Whether a cam's address starts with prefix, a leading "http://" and the
// case of scheme and host aside.
bool matchesPrefix(const QString& url, const QString& prefix);

}  // namespace moderationpage
