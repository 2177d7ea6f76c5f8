#pragma once

class QThreadPool;

namespace decoderpool {

// The worker threads every feed decodes on unless it is given others: a few,
// so that many cams decode side by side without one thread each, and never
// the user-interface thread.
QThreadPool& shared();

// Hands the memory freed by finished decodes back to the system, on `pool`.
// The allocator keeps a decoder thread's freed pictures for reuse (megabytes
// per thread at a still a second); a still's memory is not wanted again soon.
// Calls while one is queued are folded into it.
void releaseFreed(QThreadPool& pool);

}  // namespace decoderpool
