// Windows-1252: every byte is one character and comes back as the same byte;
// any text encodes to one byte per character.
#include <cstring>

#include "FuzzCheck.h"
#include "common/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzzBytes(data, size);
  const QString text = cp1252::decode(bytes);
  FUZZ_CHECK(text.size() == bytes.size());
  FUZZ_CHECK(cp1252::encode(text) == bytes);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    FUZZ_CHECK(cp1252::decodeByte(uchar(bytes[i])) == text[i]);
    FUZZ_CHECK(cp1252::encodeChar(text[i]) == bytes[i]);
  }

  // The same bytes read as UTF-16 text.
  QString any(qsizetype(size / 2), Qt::Uninitialized);
  std::memcpy(any.data(), data, size / 2 * 2);
  const QByteArray encoded = cp1252::encode(any);
  FUZZ_CHECK(encoded.size() == any.size());
  const QString back = cp1252::decode(encoded);
  for (qsizetype i = 0; i < any.size(); ++i) {
    FUZZ_CHECK(encoded[i] == cp1252::encodeChar(any[i]));
    // What the code page has comes back; the rest became '?'.
    FUZZ_CHECK(back[i] == any[i] || encoded[i] == '?');
  }
  return 0;
}
