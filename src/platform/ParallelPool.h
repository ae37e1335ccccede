#pragma once

#include <QThreadPool>

// The threads long parallel maps run on, apart from Qt's global pool: the raster paint engine
// hands the parts of a large fill to the global pool's threads and waits for them, so a map that
// holds every thread of that pool holds up the painting of the windows until it ends.
namespace ParallelPool {

QThreadPool& shared();

} // namespace ParallelPool
