#pragma once

namespace retrybackoff {

// Seconds to wait after `failures` failures in a row: period * 2^failures, at
// most 600; the period itself for 0.
constexpr int delaySeconds(int periodSeconds, int failures) {
  constexpr int kCap = 600;
  if (failures <= 0 || periodSeconds <= 0) return periodSeconds;
  long long wait = periodSeconds;
  for (int i = 0; i < failures && wait < kCap; ++i) wait *= 2;
  return wait < kCap ? int(wait) : kCap;
}

}  // namespace retrybackoff
