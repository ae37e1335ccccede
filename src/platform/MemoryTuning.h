#pragma once

// How the C library's allocator treats the large blocks a big library needs: a list of 50,000
// games is some 40 MB in one piece, built anew by every load, rescan and save.
namespace MemoryTuning {

// Large blocks come from the heap and stay there when freed, so the next list reuses pages that
// are already mapped instead of faulting in fresh ones. Call once, first thing in main.
void keepLargeBlocksForReuse();

} // namespace MemoryTuning
