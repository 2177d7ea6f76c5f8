#pragma once

#include <QByteArray>
#include <QList>

// An .ovm movie is its JPEG frames, oldest first, joined by "&IMAGE&": no
// header, no count, nothing escaped. An empty movie is an empty file.
namespace movieformat {

inline constexpr char kDelimiter[] = "&IMAGE&";

QByteArray join(const QList<QByteArray>& frames);

// The frames of a movie file. Every JPEG starts with FF D8, so a piece that
// does not is the rest of the frame before it, cut where its data happened to
// hold the delimiter, and is joined back. An empty file has no frames.
QList<QByteArray> split(const QByteArray& content);

}  // namespace movieformat
