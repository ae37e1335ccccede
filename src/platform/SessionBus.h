#pragma once

// The desktop's session bus (D-Bus), which the window's menu bar and the secret store use.
namespace SessionBus {
// Connects this process to it; Qt keeps the connection for the process, so later uses find it
// made. Where no bus runs, libdbus starts one from a forked child that allocates before it
// runs the helper: that child can hang on an allocator lock another thread held at the fork
// (sanitizer builds), so this is called before the start's workers run, as is SDL's start,
// which joins the bus on its own. After the application exists.
void join();
} // namespace SessionBus
