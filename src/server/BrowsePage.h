#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include "server/CamRecord.h"

// The public page at "/": the nine categories, a search box and a list of
// cams with their addresses, in plain HTML and CSS with nothing from
// elsewhere, working without JavaScript.
namespace browsepage {

struct View {
  QString heading;  // "Newest cams", "Animals", "Search: zoo"
  QString search;   // put back into the search box
  CamRecords cams;
  QSet<QString> thumbnails;  // the ids of the cams that have one
};

// The whole HTTP reply.
QByteArray render(const View& view);

// Text and attribute values as HTML.
QString escape(const QString& text);

}  // namespace browsepage
