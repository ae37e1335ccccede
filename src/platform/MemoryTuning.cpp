#include "platform/MemoryTuning.h"

#include <malloc.h>

namespace MemoryTuning {

void keepLargeBlocksForReuse()
{
    constexpr int megabyte = 1 << 20;
    // Blocks up to this size are taken from the heap rather than mapped on their own.
    mallopt(M_MMAP_THRESHOLD, 128 * megabyte);
    // Free memory at the top of the heap is given back only beyond this much.
    mallopt(M_TRIM_THRESHOLD, 256 * megabyte);
}

} // namespace MemoryTuning
