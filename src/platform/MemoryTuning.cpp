#include "platform/MemoryTuning.h"

#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>

namespace MemoryTuning {

void keepLargeBlocksForReuse()
{
    constexpr int megabyte = 1 << 20;
    // Blocks up to this size are taken from the heap rather than mapped on their own.
    mallopt(M_MMAP_THRESHOLD, 128 * megabyte);
    // Free memory at the top of the heap is given back only beyond this much.
    mallopt(M_TRIM_THRESHOLD, 256 * megabyte);
}

void shareHeapsBetweenThreads()
{
    // Fewer than eight left the pool's threads queueing for a heap's lock while a load decodes
    // the library side by side; a heap per thread kept too much freed room resident.
    mallopt(M_ARENA_MAX, 8);
}

void preferHugePages(void* begin, std::size_t size)
{
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const auto from = (reinterpret_cast<std::uintptr_t>(begin) + hugePage - 1) & ~(hugePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(hugePage - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void readyThreadHeap(std::size_t size)
{
    // Below the threshold of keepLargeBlocksForReuse the block comes from the thread's heap,
    // which keeps the room once it is freed.
    void* block = std::malloc(size);
    if (!block)
        return;
    preferHugePages(block, size);
    std::free(block);
}

void releaseFreeRoom()
{
#if !defined(__SANITIZE_ADDRESS__)
    ::malloc_trim(0);
#endif
    // Under the address sanitizer the allocations are its own: glibc's heaps hold nothing to give
    // back, and trimming them from several threads at once crashed.
}

} // namespace MemoryTuning
