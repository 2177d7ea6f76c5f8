#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Bytes on disk and on the wire are Windows-1252. Every byte maps to exactly
// one character and back; the five bytes Windows leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control of the same value.
namespace cp1252 {

QString decode(QByteArrayView bytes);
QChar decodeByte(unsigned char byte);

// Characters outside the code page become '?'.
QByteArray encode(QStringView text);
char encodeChar(QChar c);

}  // namespace cp1252
