#include "platform/ParallelPool.h"

namespace ParallelPool {

QThreadPool& shared()
{
    static QThreadPool pool;
    return pool;
}

} // namespace ParallelPool
