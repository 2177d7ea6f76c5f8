#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

// A real file damaged where the rest of the input says: a byte changed, a
// byte added, up to 16 removed, or the rest cut off, until the input runs out.
// Starting from a valid seed reaches far deeper into a decoder than raw bytes.
inline QByteArray mutateBytes(FuzzedDataProvider& in, QByteArray bytes) {
  while (in.remaining_bytes() > 2) {
    const int at = in.ConsumeIntegralInRange<int>(0, int(bytes.size()) - 1);
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        bytes[at] = char(in.ConsumeIntegral<uint8_t>());
        break;
      case 1:
        bytes.insert(at, char(in.ConsumeIntegral<uint8_t>()));
        break;
      case 2:
        bytes.remove(at, in.ConsumeIntegralInRange(1, 16));
        break;
      default:
        bytes.truncate(at + 1);
        break;
    }
    if (bytes.isEmpty()) break;
  }
  return bytes;
}
