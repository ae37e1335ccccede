#pragma once

#include <QThreadPool>

// The threads the program's long parallel passes run on: blocks of a long list, parts of a
// large file, walks of the ROM folders. Qt's painter cuts large fills into parts on the global
// pool and waits for them on the GUI thread, so a pass that held every global thread would hold
// up the window's drawing until it ended; the global pool is left to short tasks.
namespace ParallelPool {

QThreadPool& shared();

} // namespace ParallelPool
