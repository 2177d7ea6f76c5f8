#pragma once

class QThreadPool;

namespace decoderpool {

// The worker threads every feed decodes on unless it is given others: a few,
// so that many cams decode side by side without one thread each, and never
// the user-interface thread.
QThreadPool& shared();

// Hands the memory that finished decodes freed back to the system, on `pool`:
// the picture buffers kept for reuse, and what the allocator keeps of each
// decoder thread's own (megabytes per thread). Calls while one is queued, or
// within 750 ms of the last, are dropped.
void releaseFreed(QThreadPool& pool);

}  // namespace decoderpool
