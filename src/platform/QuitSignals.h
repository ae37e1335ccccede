#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into a clean QCoreApplication::exit(0), whatever windows are
// open: every event loop ends (modal ones too), no window is asked to close, and the quit
// handlers (aboutToQuit) run, so pending saves reach the disk. Uses a self-pipe: the signal
// handler only writes one byte. Call once, after the application exists.
namespace QuitSignals {
void install();
} // namespace QuitSignals
