/*
 * Applies the memory settings, then enters ZorvaneProgram::run(), which never returns.
 */
#include "app/ZorvaneProgram.h"
#include "platform/MemoryTuning.h"

int main(int argc, char* argv[])
{
    MemoryTuning::keepLargeBlocksForReuse();
    MemoryTuning::shareHeapsBetweenThreads();
    ZorvaneProgram::run(argc, argv);
}
