#pragma once

#include <QString>
#include <concepts>
#include <exception>
#include <functional>
#include <initializer_list>
#include <utility>

#include "app/Log.h"

// One step of start-up or shutdown; the name says which in the log.
struct Step {
  // Implicit, so a bare lambda is a step too.
  template <std::invocable F>
  Step(F f) : run(std::move(f)) {}
  template <std::invocable F>
  Step(const char* stepName, F f) : name(stepName), run(std::move(f)) {}
  const char* name = nullptr;
  std::function<void()> run;
};

// Start-up and shutdown run every step, even when one fails: a failing step
// is abandoned with a warning that names it and its reason, and the next one runs.
// `phase` ("start-up") leads the warning when given.
inline void runSteps(const char* phase, std::initializer_list<Step> steps) {
  int number = 0;
  for (const Step& step : steps) {
    ++number;
    QString what = step.name ? QString::fromUtf8(step.name) : QStringLiteral("step %1").arg(number);
    if (phase) what = QString::fromUtf8(phase) + QStringLiteral(", ") + what;
    try {
      step.run();
    } catch (const std::exception& e) {
      qCWarning(lcApp, "%s failed: %s", qUtf8Printable(what), e.what());
    } catch (...) {
      qCWarning(lcApp, "%s failed: an exception of unknown type", qUtf8Printable(what));
    }
  }
}

inline void runSteps(std::initializer_list<Step> steps) { runSteps(nullptr, steps); }
