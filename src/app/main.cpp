#include "app/ZorvaneProgram.h"
#include "platform/MemoryTuning.h"

int main(int argc, char* argv[])
{
    MemoryTuning::keepLargeBlocksForReuse();
    return ZorvaneProgram::run(argc, argv);
}
