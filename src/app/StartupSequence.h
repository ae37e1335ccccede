#pragma once

#include <QCoro/QCoroTask>

class GameLibraryManager;

// What the application does with the library once its window is up: load "Library.json"
// when a ROM root is configured, refresh the overlay configurations, and rescan in the
// background when the ROM folders changed since the last full scan.
namespace StartupSequence {

QCoro::Task<> run(GameLibraryManager& library);

} // namespace StartupSequence
