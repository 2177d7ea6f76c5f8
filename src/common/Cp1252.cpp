/*
 * Converts between Windows-1252 bytes and UTF-16 one unit at a time, so lengths never change; one
 * table serves decoding by index and encoding by search.
 */
#include "common/Cp1252.h"

#include <array>

namespace cp1252 {
namespace {

// 0x80..0x9F; the rest of the page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

QChar decodeByte(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return QChar(kHigh[byte - 0x80]);
  return QChar(char16_t(byte));
}

QString decode(QByteArrayView bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  // The buffer starts uninitialized, so the loop has to set all of its characters.
  QChar* d = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i)
    d[i] = decodeByte(static_cast<unsigned char>(bytes[i]));
  return out;
}

char encodeChar(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  // U+20AC is found at index 0 and gives 0x80; U+0080 is not in the table and ends as '?'.
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == u) return static_cast<char>(0x80 + i);
  return '?';
}

QByteArray encode(QStringView text) {
  QByteArray out(text.size(), Qt::Uninitialized);
  char* d = out.data();
  for (qsizetype i = 0; i < text.size(); ++i) d[i] = encodeChar(text[i]);
  return out;
}

}  // namespace cp1252
