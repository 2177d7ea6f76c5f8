#include "common/PictureMemory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace picturememory {

void returnLargeBuffers() {
#ifdef __GLIBC__
  // glibc raises its mmap threshold after the first large free; from then on
  // every decoded picture and body comes from the heaps (one per decoding
  // thread), where fragmentation keeps it resident. A fixed threshold keeps
  // them mapped on their own and unmapped when freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

}  // namespace picturememory
