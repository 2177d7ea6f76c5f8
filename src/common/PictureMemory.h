#pragma once

namespace picturememory {

// Picture-sized buffers go back to the system when freed, instead of staying
// resident in the heap. Called once at start, before any thread runs.
void returnLargeBuffers();

}  // namespace picturememory
