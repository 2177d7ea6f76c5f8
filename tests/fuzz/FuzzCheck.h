#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

// A property that does not hold is a finding: say which, and abort so that
// libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

inline QByteArray fuzzBytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Hands `whole` to `feed` in pieces whose sizes come from `sizes` (each byte
// plus one, cycled; empty: all at once) until it is used up or `feed` says stop.
template <typename Feed>
void feedInPieces(const QByteArray& whole, const QByteArray& sizes, Feed feed) {
  qsizetype at = 0;
  for (int i = 0; at < whole.size(); ++i) {
    const qsizetype n =
        sizes.isEmpty() ? whole.size() : 1 + static_cast<unsigned char>(sizes.at(i % sizes.size()));
    const QByteArrayView piece = QByteArrayView(whole).sliced(at, qMin(n, whole.size() - at));
    at += n;
    if (!feed(piece)) return;
  }
}
