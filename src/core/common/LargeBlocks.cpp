#include "common/LargeBlocks.h"

#include <cstdlib> // names the C library: __GLIBC__
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace pendrel {

void returnLargeBlocksWhenFreed()
{
#ifdef __GLIBC__
    // Setting the bound at all, even to its default, stops its adjustment.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace pendrel
