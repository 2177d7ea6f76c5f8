#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include "common/AtomicSave.h"

// Reading and writing the picture files of the viewer: BMP, GIF and JPEG.
// Every function may be called from any thread.
namespace imagefiles {

// JPEG at 24 bits per pixel, quality 75, baseline; empty on failure.
QByteArray encodeJpeg(const QImage& picture);

// The picture in these bytes, told by its content (BMP, GIF, JPEG or any
// other format Qt reads); a null image when they hold none.
QImage decode(const QByteArray& bytes);

// The picture in a file, as decode(); null when unreadable.
QImage open(const QString& path);

// Every save below encodes in memory first and then replaces the file whole,
// or leaves the old file and gives the reason.

// Writes picture as JPEG when type is "jpg" and as GIF for any other type.
atomicsave::Result SaveCompressed(const QString& path, const QImage& picture, const QString& type);

// A 24-bit Windows bitmap, whatever the name's extension.
QByteArray encodeBitmap(const QImage& picture);
atomicsave::Result saveBitmap(const QString& path, const QImage& picture);

// Save Image: the last three characters of the name, in lower case, choose
// GIF ("gif") or JPEG ("jpg"); any other name gets a Windows bitmap. When
// original, the picture's own encoded bytes, is already of that format, it
// is written unchanged rather than encoded again.
atomicsave::Result saveByName(const QString& path, const QImage& picture,
                              const QByteArray& original = {});

// "jpg", "gif" or "bmp" when the bytes start as one of these does; empty otherwise.
QString formatOf(const QByteArray& bytes);

// The name Save As proposes: "<cam name> <yyyy-MM-dd HH-mm-ss>.<extension>",
// with the characters no file name may hold replaced.
QString proposedName(const QString& camName, const QDateTime& when, const QString& extension);

// Writes bytes as the whole content of path.
atomicsave::Result writeFile(const QString& path, const QByteArray& bytes);

}  // namespace imagefiles
