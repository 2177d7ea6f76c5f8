#pragma once

class QThreadPool;

namespace decoderpool {

// The worker threads every feed decodes on unless it is given others: a few,
// so that many cams decode side by side without one thread each, and never
// the user-interface thread.
QThreadPool& shared();

}  // namespace decoderpool
