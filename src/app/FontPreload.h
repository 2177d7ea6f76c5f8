#pragma once

#include <thread>

// Loads the desktop's font configuration on a thread of its own, started
// before QApplication: reading it is the longest step before the first text
// can be laid out, and it can run while QApplication waits for the display.
// Otherwise Qt reads it when it measures the first text, on the one thread.
class FontPreload {
 public:
  FontPreload();

  // Call before any text is measured, so that Qt finds the configuration
  // loaded instead of loading a second one alongside.
  void wait();

 private:
  std::jthread m_thread;
};
