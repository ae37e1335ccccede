#include "app/ZorvaneProgram.h"
#include "platform/MemoryTuning.h"

int main(int argc, char* argv[])
{
    MemoryTuning::keepLargeBlocksForReuse();
    ZorvaneProgram::run(argc, argv);
}
