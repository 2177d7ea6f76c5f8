#pragma once

// Work that may wait (searches, picture checks, the operator's pages) runs on
// threads that yield their core to the serving loops: on a busy machine a
// cached reply then never waits for a turn behind a search. Linux keeps a nice
// value per thread, and threads a thread starts inherit it.
namespace threadpriority {

// Names the calling thread unless name is null (at most 15 characters
// show) and lowers its priority to the background's; never raises it.
void background(const char* name);

// The calling thread's nice value.
int niceValue();

}  // namespace threadpriority
