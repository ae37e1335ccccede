#pragma once

// Work the first window would otherwise do on the GUI thread, done on a thread of its own while the
// start goes on: the system's font list, and the image-format plugins the first icon read loads.
// Whichever thread comes second waits for the first inside Qt, and finds it done.
namespace StartWarmUp {
// Needs a QGuiApplication.
void begin();
} // namespace StartWarmUp
