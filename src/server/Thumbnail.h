#pragma once

#include <QByteArray>
#include <QString>

// A cam's small picture for the pages, kept in the database by an id made
// from the URL's key, so a pending cam keeps its picture when approved.
namespace thumbnail {

// The width a thumbnail is made at; smaller pictures keep their size.
inline constexpr int kWidth = 160;

// A JPEG at most kWidth wide from an encoded picture; empty when the
// picture cannot be read.
QByteArray make(const QByteArray& picture);

// 32 hex digits, the same for every spelling of the address.
QString idOf(const QString& url);

// Whether text is such an id.
bool isId(QStringView text);

}  // namespace thumbnail
