#pragma once

#include <memory>

class AppController;

// The program's start, shared by main() and the end-to-end tests.
namespace ZorvaneProgram {
// Names the running application, installs the log handler and the quit signals, creates the
// application object and shows its window. Needs a QApplication.
std::unique_ptr<AppController> start();
// main(): the QApplication, the start, and the event loop until quit.
int run(int argc, char* argv[]);
} // namespace ZorvaneProgram
