#pragma once

#include "app/AppController.h"

#include <memory>

// The program's start, shared by main() and the end-to-end tests.
namespace ZorvaneProgram {
// Names the running application, installs the log handler and the quit signals, creates the
// application object and shows its window. Needs a QApplication.
std::unique_ptr<AppController> start();
std::unique_ptr<AppController> start(AppController::Environment environment);
// The event loop until quit, then the end of the process. The quit handlers have written what was
// pending by then; the process ends without destroying the windows or waiting for background
// work (a long scan, a blocked read), and a running game's RetroArch is left running.
[[noreturn]] void runUntilQuit();
// main(): the QApplication, the start, and the event loop until quit.
[[noreturn]] void run(int argc, char* argv[]);
} // namespace ZorvaneProgram
