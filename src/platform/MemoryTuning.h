#pragma once

#include <cstddef>

// How the C library's allocator treats the large blocks a big library needs: a list of 50,000
// games is some 40 MB in one piece, built anew by every load, rescan and save.
namespace MemoryTuning {

// Large blocks come from the heap and stay there when freed, so the next list reuses pages that
// are already mapped instead of faulting in fresh ones. Call once, first thing in main.
void keepLargeBlocksForReuse();

// Lets the threads share a few heaps instead of one each: what a worker frees stays in its own
// heap, where other threads do not reuse it, and with a heap per pool thread a first scan kept
// some 200 MB of such room resident. Call once, first thing in main.
void shareHeapsBetweenThreads();

// Asks for the whole 2 MB pages inside the `size` bytes at `begin`, a block about to be filled
// for the first time: each fault then maps 2 MB instead of 4 KB. A hint only; the memory is
// the same either way.
void preferHugePages(void* begin, std::size_t size);

// Readies room for about `size` bytes of small blocks in the calling thread's heap in one step,
// in whole 2 MB pages where possible: a thread building many small blocks (the texts of decoded
// records) would otherwise grow its heap a page at a time, each step a call to the kernel. Of
// use once keepLargeBlocksForReuse is in force; only the room then used becomes resident.
void readyThreadHeap(std::size_t size);

// Gives the free room of every heap back to the system: the passes of a start leave their
// scratch room in the heaps of the threads that ran them, where nothing reuses it for long.
// Takes the heaps' locks for a moment; any thread.
void releaseFreeRoom();

} // namespace MemoryTuning
