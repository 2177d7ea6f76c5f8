#pragma once

#include <exception>
#include <functional>
#include <initializer_list>

// Start-up and shutdown run every step, even when one fails: a failing step
// is abandoned and the next one runs.
inline void runSteps(std::initializer_list<std::function<void()>> steps) {
  for (const auto& step : steps) {
    try {
      step();
    } catch (...) {
    }
  }
}
