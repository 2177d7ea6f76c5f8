#pragma once

class QThreadPool;

namespace decoderpool {

// The worker threads every feed decodes on unless it is given others: a few,
// so that many cams decode side by side without one thread each, and never
// the user-interface thread.
QThreadPool& shared();

// Hands the memory that finished decodes freed back to the system, on `pool`:
// the picture buffers kept for reuse (but for the spares PictureBuffers keeps
// while many pictures are in use) and, when no spare is kept, what the
// allocator keeps of each decoder thread's own (megabytes per thread).
// Within 750 ms of the last, or within 150 ms of any feed's last still, it is
// not done and gives false: ask again later. True once it is queued (one
// queued serves every caller), and when no still was shown since the last.
bool releaseFreed(QThreadPool& pool);
// A feed has shown a still: what it freed is likely to be wanted again soon.
void stillShown();

}  // namespace decoderpool
