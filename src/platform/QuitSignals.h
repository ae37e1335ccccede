#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into a clean QCoreApplication::quit(), so the
// quit handlers (aboutToQuit) run and pending saves reach the disk. Uses a self-pipe:
// the signal handler only writes one byte. Call once, after the application exists.
namespace QuitSignals {
void install();
} // namespace QuitSignals
