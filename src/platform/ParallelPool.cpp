#include "platform/ParallelPool.h"

QThreadPool& ParallelPool::shared()
{
    static QThreadPool pool;
    return pool;
}
