#pragma once

#include <QByteArray>
#include <cstddef>

// A literal with NUL bytes inside, without its final NUL.
template <std::size_t N>
QByteArray binary(const char (&text)[N]) {
  return QByteArray(text, N - 1);
}
